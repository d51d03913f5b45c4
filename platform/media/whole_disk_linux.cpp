// The whole disk of a partition, from sysfs.
//
// Files used: /sys/dev/block/MAJ:MIN/partition (present for partitions) and the dev file of the
// directory above it (the disk's own number).
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "platform/media/whole_disk.h"

namespace platform {

uint64_t WholeDiskOf(uint64_t device) {
  const dev_t dev = static_cast<dev_t>(device);
  char link[80];
  std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u/partition", major(dev), minor(dev));
  if (access(link, F_OK) != 0) return device;
  std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u/../dev", major(dev), minor(dev));
  // stdio rather than iostreams, which would bring the locale machinery into the restorer.
  std::FILE* in = std::fopen(link, "re");
  if (in == nullptr) return device;
  unsigned maj = 0, min = 0;
  const bool read = std::fscanf(in, "%u:%u", &maj, &min) == 2;
  std::fclose(in);
  return read ? makedev(maj, min) : device;
}

}  // namespace platform
