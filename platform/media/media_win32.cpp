// Choosing the medium backend for a drive letter (Windows): a letter KELD_DRIVES maps to a file is
// a virtual floppy, with the faults a test planted for its path. The system's own drives are no
// media of ours: their volumes go to the system's disk services (volume_win32.cpp) as they are.
#include "platform/media/drives.h"
#include "platform/media/media.h"
#include "platform/media/medium_faults.h"
#include "platform/os/error_map.h"

namespace platform {

std::unique_ptr<Medium> OpenMedium(char letter, MediumAccess access) {
  if (GetDriveType(std::string{letter, ':'}.c_str()) != kDriveRemovable || !DriveIsVirtual(letter)) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  const std::string path = DriveMediumPath(letter);
  return WithMediumFaults(path, OpenVirtualFloppy(path, access));
}

std::unique_ptr<Medium> OpenRemovableDevice(const std::string& path, std::string* refusal, MediumAccess) {
  *refusal = path + " is no device this program opens by name on Windows; name its drive letter";
  return nullptr;
}

}  // namespace platform
