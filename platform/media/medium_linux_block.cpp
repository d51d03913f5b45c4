// A removable block device (a USB floppy drive, a memory card) as a medium.
//
// System calls used: open (O_EXCL as the lock, O_DIRECT so that a read-back comes from the medium),
// close, pread, pwrite, fsync, stat, the ioctls BLKGETSIZE64, BLKROGET and BLKFLSBUF, SG_IO for the
// SCSI FORMAT UNIT command, and /proc/self/mounts (a device with a mounted file system is in use).
// Left out: formatting anything but a diskette's track on a drive that takes the track form of
// FORMAT UNIT (as USB floppy drives do); on other media a format request fails, and the write goes
// on only where the medium already fits. A device that takes no SCSI commands at all (a loop device,
// say) has no tracks to format: it is a medium addressed by sector whatever its size, so that an
// image goes on it sector for sector, as on a memory card, and never in a track layout of its own.
#include <fcntl.h>
#include <linux/fs.h>
#include <mntent.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "platform/media/direct_io.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"
#include "platform/media/whole_disk.h"

namespace platform {
namespace {

constexpr uint32_t kBounceBytes = 64 * 1024;

// Whether a file system on the device (or on one of its partitions) is mounted.
bool MountedFileSystemOn(uint64_t disk) {
  // Read with stdio, not iostreams: the restorer links its C++ library statically, and iostreams
  // would bring in the whole locale machinery.
  std::FILE* mounts = setmntent("/proc/self/mounts", "re");
  if (mounts == nullptr) return false;
  bool mounted = false;
  while (!mounted) {
    const mntent* entry = getmntent(mounts);
    if (entry == nullptr) break;
    struct stat st {};
    if (std::strncmp(entry->mnt_fsname, "/dev/", 5) != 0 || stat(entry->mnt_fsname, &st) != 0 ||
        !S_ISBLK(st.st_mode))
      continue;
    mounted = st.st_rdev == disk || WholeDiskOf(st.st_rdev) == disk;
  }
  endmntent(mounts);
  return mounted;
}

class LinuxBlockDevice : public Medium {
 public:
  LinuxBlockDevice(std::string device, MediumAccess access)
      : device_(std::move(device)), readOnlyAccess_(access == MediumAccess::kReadOnly) {}
  ~LinuxBlockDevice() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Open() {
    if (!bounce_.Ready()) {
      SetLastError(kErrorNotEnoughMemory);
      return false;
    }
    return Reopen(false) || GetLastError() == kErrorNotReady;
  }

  bool Claim() override {
    struct stat st {};
    if (stat(device_.c_str(), &st) == 0 && MountedFileSystemOn(WholeDiskOf(st.st_rdev))) {
      SetLastError(kErrorAccessDenied);
      return false;
    }
    return Reopen(true);
  }
  void Unclaim() override { Reopen(false); }

  bool Sense(MediumGeometry* geometry) override {
    if (takesScsi_) return SenseFromLength(*this, geometry);
    uint64_t bytes = 0;
    if (!Length(&bytes)) return false;
    *geometry = SectorGeometry(bytes);
    return true;
  }
  // A card reader or a USB drive is made for the medium in it.
  bool DriveFormat(MediumGeometry* geometry) override { return Sense(geometry); }
  bool Length(uint64_t* bytes) override {
    if (!Ready()) return false;
    if (ioctl(fd_, BLKGETSIZE64, bytes) != 0) return Failed(errno);
    if (*bytes == 0) {
      SetLastError(kErrorNotReady);
      return false;
    }
    return true;
  }
  bool Present() override {
    uint64_t bytes = 0;
    return Length(&bytes);
  }

  bool Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (!Ready()) return false;
    if (const int err = bounce_.Read(fd_, offset, buffer, length, transferred)) {
      return Failed(err);
    }
    return true;
  }

  bool Write(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (!Ready()) return false;
    if (readOnly_) {
      SetLastError(kErrorWriteProtect);
      return false;
    }
    if (const int err = bounce_.Write(fd_, offset, buffer, length, transferred)) {
      return Failed(err);
    }
    return true;
  }

  // FORMAT UNIT in the single-track form that USB floppy drives take: a defect list header with
  // the track's side, and one format descriptor with the medium's block count and size.
  bool FormatTrack(const TrackLayout& t) override {
    if (!Ready()) return false;
    if (readOnly_) {
      SetLastError(kErrorWriteProtect);
      return false;
    }
    if (!takesScsi_) {
      SetLastError(kErrorNotSupported);
      return false;
    }
    if (t.bytesPerSector != 512 || t.cylinder > 255 || t.head > 1) {
      SetLastError(kErrorInvalidParameter);
      return false;
    }
    const uint32_t blocks = t.cylinders * t.heads * t.sectorsPerTrack;
    uint8_t cdb[12] = {0x04, 0x17, static_cast<uint8_t>(t.cylinder), 0, 0, 0, 0, 0, 12, 0, 0, 0};
    uint8_t list[12] = {0,
                        static_cast<uint8_t>(0xB0 | t.head),  // format options valid, single track
                        0,
                        8,
                        static_cast<uint8_t>(blocks >> 24),
                        static_cast<uint8_t>(blocks >> 16),
                        static_cast<uint8_t>(blocks >> 8),
                        static_cast<uint8_t>(blocks),
                        0,
                        0,
                        0x02,
                        0x00};
    uint8_t sense[32] = {};
    sg_io_hdr_t io {};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_TO_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_len = sizeof list;
    io.dxferp = list;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 60000;
    if (ioctl(fd_, SG_IO, &io) != 0) return Failed(errno);
    if (io.status != 0 || io.host_status != 0 || io.driver_status != 0) {
      const uint8_t key = io.sb_len_wr > 2 ? (sense[2] & 0x0F) : 0;
      SetLastError(key == 0x07 ? kErrorWriteProtect : key == 0x02 ? kErrorNotReady : kErrorNotSupported);
      return false;
    }
    // The device's cached blocks no longer hold what is on the medium.
    ioctl(fd_, BLKFLSBUF, nullptr);
    return true;
  }

  bool Flush() override {
    if (!Ready()) return false;
    if (fsync(fd_) != 0) return Failed(errno);
    ioctl(fd_, BLKFLSBUF, nullptr);
    return true;
  }

 private:
  bool Reopen(bool exclusive) {
    const int base = O_DIRECT | O_CLOEXEC | (exclusive ? O_EXCL : 0);
    if (fd_ >= 0) close(fd_);
    readOnly_ = false;
    if (readOnlyAccess_) {
      fd_ = open(device_.c_str(), O_RDONLY | base);
      if (fd_ < 0) {
        const int err = errno;
        if (exclusive) Reopen(false);
        return Failed(err);
      }
      readOnly_ = true;
      return true;
    }
    fd_ = open(device_.c_str(), O_RDWR | base);
    if (fd_ < 0 && (errno == EROFS || errno == EACCES)) {
      // A locked card still opens for reading: a write-protected medium, not a missing right.
      int err = errno;
      fd_ = open(device_.c_str(), O_RDONLY | base);
      readOnly_ = fd_ >= 0;
      if (fd_ < 0) errno = err;
    }
    if (fd_ < 0) {
      int err = errno;
      if (exclusive) Reopen(false);
      return Failed(err);
    }
    int ro = 0;
    const bool deviceReadOnly = ioctl(fd_, BLKROGET, &ro) == 0 && ro != 0;
    if (readOnly_ && !deviceReadOnly) {
      // Opened for reading only because we may not write it: a missing right, not a protected medium.
      close(fd_);
      fd_ = -1;
      return Failed(EACCES);
    }
    readOnly_ = deviceReadOnly;
    int version = 0;
    takesScsi_ = ioctl(fd_, SG_GET_VERSION_NUM, &version) == 0;
    return true;
  }

  bool Ready() {
    if (fd_ < 0) {
      SetLastError(kErrorNotReady);
      return false;
    }
    return true;
  }

  static bool Failed(int err) {
    SetLastErrorFromErrno(err);
    return false;
  }

  std::string device_;
  bool readOnlyAccess_ = false;
  int fd_ = -1;
  bool readOnly_ = false;
  bool takesScsi_ = true;  // whether SG_IO reaches the device: only then can it format a track
  BounceBuffer bounce_{kBounceBytes};
};

}  // namespace

std::unique_ptr<Medium> OpenLinuxBlockDevice(const std::string& device, MediumAccess access) {
  auto medium = std::make_unique<LinuxBlockDevice>(device, access);
  if (!medium->Open()) return nullptr;
  return medium;
}

}  // namespace platform
