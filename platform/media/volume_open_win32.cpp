// Opening a drive's volume on Windows: a letter KELD_DRIVES maps to an image file is a virtual
// floppy carried out by the shared media backend; every other removable letter is the system's
// raw volume, "\\.\X:", whose requests go to the system's disk services unchanged.
#include <memory>
#include <string>

#include "platform/media/drives.h"
#include "platform/media/media.h"
#include "platform/media/medium_volume.h"
#include "platform/media/volume.h"
#include "platform/media/volume_win32.h"
#include "platform/os/error_map.h"

namespace platform {

Volume* OpenVolume(const char* driveSpec) {
  const char letter = VolumeLetter(driveSpec);
  if (letter == 0) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  // Fixed disks, shares and optical drives are never opened for writing, whoever asks.
  if (GetDriveType(std::string{letter, ':'}.c_str()) != kDriveRemovable) {
    SetLastError(kErrorAccessDenied);
    return nullptr;
  }
  if (!DriveIsVirtual(letter)) {
    // A letter mapped to a folder stands for a medium whose file system is in use: never written.
    if (DriveMediumPath(letter).rfind("\\\\.\\", 0) != 0) {
      SetLastError(kErrorAccessDenied);
      return nullptr;
    }
    return OpenSystemVolume(letter);
  }
  std::unique_ptr<Medium> medium = OpenMedium(letter);
  if (!medium) return nullptr;
  return NewMediumVolume(std::move(medium));
}

}  // namespace platform
