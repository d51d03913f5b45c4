// Choosing the medium backend for a drive letter (Linux).
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/media/diskette_formats.h"
#include "platform/media/drives.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"
#include "platform/media/medium_faults.h"

namespace platform {
namespace {

// A letter mapped to a directory: the mount point of a medium whose file system is in use. It can
// be named and opened, but never claimed or written.
class MountedMedium : public Medium {
 public:
  // Claim never succeeds, so Unclaim has nothing to undo.
  bool Claim() override { return Fail(); }
  void Unclaim() override {}
  bool Sense(MediumGeometry*) override { return Fail(); }
  bool DriveFormat(MediumGeometry*) override { return Fail(); }
  bool Length(uint64_t*) override { return Fail(); }
  bool Present() override { return true; }
  // The count is zeroed so that a caller reading it after the failure sees no bytes moved.
  bool Read(uint64_t, void*, uint32_t, uint32_t* transferred) override {
    *transferred = 0;
    return Fail();
  }
  bool Write(uint64_t, const void*, uint32_t, uint32_t* transferred) override {
    *transferred = 0;
    return Fail();
  }
  bool FormatTrack(const TrackLayout&) override { return Fail(); }
  bool Flush() override { return true; }

 private:
  // Each refusal leaves kErrorAccessDenied as the last error.
  static bool Fail() {
    SetLastError(kErrorAccessDenied);
    return false;
  }
};

}  // namespace

std::unique_ptr<Medium> OpenMedium(char letter, MediumAccess access) {
  // Only letters of type removable can have a medium, so a letter typed "fixed" or "none" fails
  // here before its path is looked at.
  if (GetDriveType(std::string{letter, ':'}.c_str()) != kDriveRemovable) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  std::string path = DriveMediumPath(letter);
  if (path.empty()) {
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }
  // This is checked before stat because a virtual floppy whose image file is missing still counts
  // as a drive; stat would fail on it.
  if (DriveIsVirtual(letter)) return WithMediumFaults(path, OpenVirtualFloppy(path, access));
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  // A directory gets the refusing medium above and is never wrapped for faults.
  if (S_ISDIR(st.st_mode)) return std::make_unique<MountedMedium>();
  // The device number from stat picks the backend (floppy driver or block device).
  if (S_ISBLK(st.st_mode)) return WithMediumFaults(path, OpenDeviceMedium(path, st.st_rdev, access));
  // A character device, a pipe or any other file type gives no medium.
  SetLastError(kErrorFileNotFound);
  return nullptr;
}

// Major number 2 is the one Linux gives the floppy controller's drives.
bool IsFloppyControllerDevice(uint64_t deviceNumber) { return major(static_cast<dev_t>(deviceNumber)) == 2; }

std::unique_ptr<Medium> OpenDeviceMedium(const std::string& device, uint64_t deviceNumber, MediumAccess access) {
  return IsFloppyControllerDevice(deviceNumber) ? OpenLinuxFloppy(device, access)
                                                : OpenLinuxBlockDevice(device, access);
}

}  // namespace platform
