// Opening a drive's volume on Linux: every letter stands for a medium (a device or a virtual
// floppy), whose volume carries out the disk code's requests.
#include <memory>
#include <string>

#include "platform/media/drives.h"
#include "platform/media/media.h"
#include "platform/media/medium_volume.h"
#include "platform/media/volume.h"
#include "platform/os/error_map.h"

namespace platform {

Volume* OpenVolume(const char* driveSpec) {
  char letter = VolumeLetter(driveSpec);
  if (letter == 0) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  // Fixed disks, shares and optical drives are never opened for writing, whoever asks.
  if (GetDriveType(std::string{letter, ':'}.c_str()) != kDriveRemovable) {
    SetLastError(kErrorAccessDenied);
    return nullptr;
  }
  std::unique_ptr<Medium> medium = OpenMedium(letter);
  if (!medium) return nullptr;
  return NewMediumVolume(std::move(medium));
}

}  // namespace platform
