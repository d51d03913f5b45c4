// The system's raw volume of a drive letter on Windows, "\\.\X:".
#pragma once

#include "platform/media/volume.h"

namespace platform {

// Null with the system's error number as the last error (5, access denied, for a user without the
// right to open volumes).
Volume* OpenSystemVolume(char letter);

}  // namespace platform
