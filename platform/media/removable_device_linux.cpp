// Opening a device named by its path for reading a whole medium: only removable media are let in.
//
// System calls used: stat (the device's type and number), and through the backends what they
// document. Left out: partitions of a removable disk are not diskettes and are refused with the
// fixed disks; a loop device counts as removable, as it does for the drive letters.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/media/drives.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"

namespace platform {

std::unique_ptr<Medium> OpenRemovableDevice(const std::string& path, std::string* refusal, MediumAccess access) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *refusal = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISBLK(st.st_mode)) {
    *refusal = path + " is not a block device";
    return nullptr;
  }
  if (!IsRemovableBlockDevice(path)) {
    *refusal = path + " is a fixed disk (or a partition), not a diskette drive; it is never read as one";
    return nullptr;
  }
  std::unique_ptr<Medium> medium = OpenDeviceMedium(path, st.st_rdev, access);
  if (medium == nullptr) {
    const int err = GetLastErrno();
    *refusal = "cannot open " + path + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
  }
  return medium;
}

}  // namespace platform
