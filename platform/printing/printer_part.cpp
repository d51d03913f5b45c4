// The entry point of the printer backend's loadable part.
#include <cstdio>

#include "platform/os/loadable_part.h"
#include "platform/printing/printer.h"

// Returns a new PrintSystem as an untyped pointer, or null with the reason written into `why`, cut
// to whySize by snprintf.
extern "C" __attribute__((visibility("default"))) void* keld_part_open(uint32_t abiVersion, const void*,
                                                                       char* why, size_t whySize) {
  // A part built for a different ABI version is refused before any print system is created.
  if (abiVersion != platform::kLoadablePartAbi) {
    std::snprintf(why, whySize, "it was built for another version of the program");
    return nullptr;
  }
  return platform::CreateCupsPrintSystem();
}
