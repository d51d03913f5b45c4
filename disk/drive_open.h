// Choosing, opening and releasing the target drive.
#pragma once

#include <cstdint>

#include "disk/medium_fit.h"

namespace platform {
class Volume;
}

namespace keld {

// Checks the drive's type, opens and locks it and compares its medium with the image.
DriveOpening OpenTargetDrive(const char* driveSpec);
// Number of readable sectors of an opened volume.
uint32_t ProbeMediumSize(platform::Volume* volume);
void ReleaseDrive();

}  // namespace keld
