// Choosing, opening and releasing the target drive.
#pragma once

#include <cstdint>

namespace platform {
class Volume;
}

namespace keld {

// Checks the drive's type, opens and locks it and compares its medium with the image: 0 the medium
// fits, 1 (or 8) format while copying, 15, 991, 2002 or 2030 fatal.
int32_t OpenTargetDrive(const char* driveSpec);
// Number of readable sectors of an opened volume.
uint32_t ProbeMediumSize(platform::Volume* volume);
void ReleaseDrive();

}  // namespace keld
