// Opening and releasing the drive on the NT family: the raw volume, its lock and the comparison of
// the medium with the image.
#pragma once

#include <cstdint>

#include "core/medium_fit.h"

namespace keld {
namespace nt {

DriveOpening OpenNtDrive(const char* driveSpec);
void ReleaseNtDrive();

}  // namespace nt
}  // namespace keld
