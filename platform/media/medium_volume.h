// The volume whose requests are carried out on a medium (media.h): every drive on Linux, and the
// letters KELD_DRIVES maps to virtual floppies on Windows.
#pragma once

#include <memory>

#include "platform/media/media.h"
#include "platform/media/volume.h"

namespace platform {

// The letter (upper case) of a drive spec ("a:", "A:\", "\\.\a:"), or 0.
char VolumeLetter(const char* spec);
Volume* NewMediumVolume(std::unique_ptr<Medium> medium);

}  // namespace platform
