// A diskette in a drive of the floppy controller (/dev/fd0, /dev/fd1), through the kernel's floppy
// driver.
//
// System calls used: open (O_NDELAY, so that an empty drive or a write-protected diskette still
// opens; O_EXCL as the lock), close, pread and pwrite with O_DIRECT (a read-back must come from the
// diskette, not from the page cache), fsync, and the ioctls of linux/fd.h: FDGETPRM (the format the
// driver found on the diskette), FDSETPRM (the format to lay down), FDFMTBEG, FDFMTTRK, FDFMTEND,
// FDFLUSH, FDPOLLDRVSTAT (diskette present, write protection), FDGETDRVTYP (the drive type).
// Left out: the driver numbers and interleaves the sectors of a track itself; the sector numbers of
// an extended request are not passed on, only its sector count and gap.
#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/media/direct_io.h"
#include "platform/media/diskette_formats.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"

namespace platform {
namespace {

class LinuxFloppy : public Medium {
 public:
  LinuxFloppy(std::string device, MediumAccess access)
      : device_(std::move(device)), readOnlyAccess_(access == MediumAccess::kReadOnly) {}
  ~LinuxFloppy() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Open() {
    if (!bounce_.Ready()) {
      SetLastError(kErrorNotEnoughMemory);
      return false;
    }
    return Reopen(false);
  }

  // The driver refuses formatting while the drive is open more than once, so the lock swaps the
  // handle for an exclusive one instead of adding a second.
  bool Claim() override { return Reopen(true); }
  void Unclaim() override { Reopen(false); }

  bool Sense(MediumGeometry* geometry) override {
    // A read makes the driver find the diskette's format; a diskette put in since the drive was
    // last looked at must be noticed first.
    if (!Present()) return false;
    uint32_t got = 0;
    if (!Read(0, nullptr, 512, &got) || got != 512) {
      if (!Present()) return false;
      SetLastError(kErrorUnrecognizedMedia);
      return false;
    }
    floppy_struct p {};
    if (ioctl(fd_, FDGETPRM, &p) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    *geometry = {true, p.track, p.head, p.sect, 512, uint64_t{p.size} * 512};
    return true;
  }
  // The kernel's drive type names the drive's largest format ("H1440", "E2880", "h1200", "D720",
  // "d360"); an unknown type counts as a 1.44 MB drive.
  bool DriveFormat(MediumGeometry* geometry) override {
    floppy_drive_name name {};
    unsigned kilobytes = 0;
    if (ioctl(fd_, FDGETDRVTYP, name) == 0) {
      const char* digits = name;
      while (*digits != 0 && (*digits < '0' || *digits > '9')) ++digits;
      kilobytes = static_cast<unsigned>(std::strtoul(digits, nullptr, 10));
    }
    *geometry = DriveGeometryForSize(uint64_t{kilobytes} * 1024);
    return true;
  }
  bool Length(uint64_t* bytes) override {
    MediumGeometry g;
    if (!Sense(&g)) return false;
    *bytes = g.bytes;
    return true;
  }
  // Our handle does not look for a diskette (it opened without waiting for one); a plain open
  // makes the driver check for a change of diskette and take in the new one.
  bool Present() override {
    int probe = open(device_.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0) {
      SetLastError(errno == ENXIO || errno == ENODEV || errno == ENOMEDIUM || errno == EIO
                       ? kErrorNotReady : ErrorFromErrno(errno));
      return false;
    }
    close(probe);
    floppy_drive_struct s {};
    if (ioctl(fd_, FDPOLLDRVSTAT, &s) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    if (s.flags & FD_DISK_CHANGED) {
      SetLastError(kErrorNotReady);
      return false;
    }
    return true;
  }

  bool Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (const int err = bounce_.Read(fd_, offset, buffer, length, transferred)) {
      return Failed(err);
    }
    return true;
  }

  bool Write(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (const int err = bounce_.Write(fd_, offset, buffer, length, transferred)) {
      return Failed(err);
    }
    return true;
  }

  bool FormatTrack(const TrackLayout& t) override {
    if (!SetFormat(t)) return false;
    format_descr d {};
    d.head = t.head;
    d.track = t.cylinder;
    if (ioctl(fd_, FDFMTBEG, nullptr) != 0 || ioctl(fd_, FDFMTTRK, &d) != 0) {
      int err = errno;
      ioctl(fd_, FDFMTEND, nullptr);
      return Failed(err);
    }
    if (ioctl(fd_, FDFMTEND, nullptr) != 0) return Failed(errno);
    return true;
  }

  bool Flush() override {
    if (fsync(fd_) != 0 || ioctl(fd_, FDFLUSH, nullptr) != 0) return Failed(errno);
    return true;
  }

 private:
  static constexpr uint32_t kBounceBytes = 36 * 512;

  bool Reopen(bool exclusive) {
    int flags = (readOnlyAccess_ ? O_RDONLY : O_RDWR) | O_NDELAY | O_DIRECT | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    // Close first: two handles on the drive would stop it from formatting.
    if (fd_ >= 0) close(fd_);
    fd_ = open(device_.c_str(), flags);
    if (fd_ < 0) {
      int err = errno;
      if (exclusive) fd_ = open(device_.c_str(), flags & ~O_EXCL);  // keep the drive usable
      return Failed(err);
    }
    return true;
  }

  // Tells the driver the format of the track, unless it already has it.
  bool SetFormat(const TrackLayout& t) {
    const DisketteFormat* f = FindDisketteFormat(t.cylinders, t.heads, t.sectorsPerTrack);
    if (f == nullptr || t.bytesPerSector != 512) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    floppy_struct current {};
    if (ioctl(fd_, FDGETPRM, &current) == 0 && current.sect == f->sectorsPerTrack &&
        current.head == f->heads && current.track == f->cylinders &&
        (t.gapLength == 0 || current.fmt_gap == t.gapLength))
      return true;
    floppy_struct p {};
    p.size = f->cylinders * f->heads * f->sectorsPerTrack;
    p.sect = f->sectorsPerTrack;
    p.head = f->heads;
    p.track = f->cylinders;
    p.stretch = f->stretch ? FD_STRETCH : 0;
    p.gap = f->gap;
    p.rate = f->rate;
    p.spec1 = f->spec1;
    p.fmt_gap = t.gapLength != 0 ? t.gapLength : f->fmtGap;
    if (ioctl(fd_, FDSETPRM, &p) != 0) return Failed(errno);
    return true;
  }

  // The driver reports a protected or missing diskette as a plain I/O error; its drive state
  // tells which it was.
  bool Failed(int err) {
    SetLastErrorFromErrno(err);
    if (err == EIO || err == EROFS) {
      floppy_drive_struct s {};
      if (ioctl(fd_, FDPOLLDRVSTAT, &s) == 0) {
        if (s.flags & FD_DISK_CHANGED) {
          SetLastError(kErrorNotReady);
        } else if (!(s.flags & FD_DISK_WRITABLE) && !(s.flags & FD_VERIFY)) {
          SetLastError(kErrorWriteProtect);
        }
      }
    }
    return false;
  }

  std::string device_;
  bool readOnlyAccess_ = false;
  int fd_ = -1;
  BounceBuffer bounce_{kBounceBytes};
};

}  // namespace

std::unique_ptr<Medium> OpenLinuxFloppy(const std::string& device, MediumAccess access) {
  auto medium = std::make_unique<LinuxFloppy>(device, access);
  if (!medium->Open()) return nullptr;
  return medium;
}

}  // namespace platform
