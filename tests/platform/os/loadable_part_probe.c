/* A loadable part for the tests: hands back a record of what its entry point was given. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct Probe {
  uint32_t abiVersion;
  const void* services;
};

static struct Probe probe;

__attribute__((visibility("default"))) void* keld_part_open(uint32_t abiVersion, const void* services,
                                                            char* why, size_t whySize) {
  if (services == NULL) {
    snprintf(why, whySize, "the probe needs services");
    return NULL;
  }
  probe.abiVersion = abiVersion;
  probe.services = services;
  return &probe;
}
