// Choosing, opening and releasing the target drive (the calls of core/target_drive.h), and the
// count of a medium's readable sectors that both families' openings use.
#pragma once

#include <cstdint>

namespace platform {
class Volume;
}

namespace keld {

// Number of readable sectors of an opened volume.
uint32_t ProbeMediumSize(platform::Volume* volume);

}  // namespace keld
