// The whole disk that a block device belongs to: a partition counts for the disk it lies on.
#pragma once

#include <cstdint>

namespace platform {

// The device number of the whole disk of `device` (a dev_t); `device` itself when it is no partition.
uint64_t WholeDiskOf(uint64_t device);

}  // namespace platform
