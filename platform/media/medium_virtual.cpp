// The virtual floppy: a plain file stands for the diskette in a drive.
//
// Its size is its format (a standard diskette size is a diskette formatted that way, a larger one a
// removable medium, an empty file an unformatted diskette), a file without any write permission bit
// is a write-protected diskette (also for root, who could write it all the same), and a missing
// file is an empty drive. Formatting a track lays down its sectors with the fill byte and gives the
// file the size of the format, one its drive can take (a 1.44 MB drive never formats 2.88 MB); a
// medium larger than a diskette keeps its size, its track formatted in place. A file system too full
// for what the medium must hold reports itself full. Faults for tests are planted over it
// (medium_faults.h).
//
// System calls used: open, close, fstat, stat, pread, pwrite, ftruncate, fsync, flock (the lock:
// another program holding the file counts as the volume being in use).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/os/error_map.h"
#include "platform/media/media.h"
#include "platform/media/diskette_formats.h"
#include "platform/os/whole_io.h"

namespace platform {
namespace {

class VirtualFloppy : public Medium {
 public:
  VirtualFloppy(std::string path, MediumAccess access)
      : path_(std::move(path)), readOnlyAccess_(access == MediumAccess::kReadOnly) {
    Reopen();
  }
  ~VirtualFloppy() override {
    if (fd_ >= 0) close(fd_);
  }

  bool Claim() override {
    if (!Ready()) return true;  // nothing to hold in an empty drive
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      SetLastErrorFromErrno(errno == EWOULDBLOCK ? EBUSY : errno);
      return false;
    }
    return true;
  }
  void Unclaim() override {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }

  bool Sense(MediumGeometry* geometry) override { return SenseFromLength(*this, geometry); }
  // The drive a file stands for is of its size class: the drive made for the file's diskette
  // format, the medium itself when it is larger, and a 1.44 MB drive for an empty or odd file (or
  // an empty drive).
  bool DriveFormat(MediumGeometry* geometry) override {
    uint64_t bytes = 0;
    if (fd_ < 0 || !Length(&bytes)) bytes = 0;
    if (bytes > kDisketteFormats[kFormat2880K].Bytes()) return GeometryFromSize(bytes, geometry);
    *geometry = DriveGeometryForSize(bytes);
    return true;
  }
  bool Length(uint64_t* bytes) override {
    if (!Ready()) return false;
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    *bytes = static_cast<uint64_t>(st.st_size);
    return true;
  }
  bool Present() override { return Ready(); }

  bool Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (!Ready()) return false;
    uint64_t size = 0;
    if (!Length(&size)) return false;
    if (offset >= size) return true;
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(length, size - offset));
    ssize_t got = pread(fd_, buffer, want, static_cast<off_t>(offset));
    if (got < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    *transferred = static_cast<uint32_t>(got);
    return true;
  }

  bool Write(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (!Ready()) return false;
    if (readOnly_) {
      SetLastError(kErrorWriteProtect);
      return false;
    }
    MediumGeometry g;
    if (!Sense(&g)) return false;
    // A medium has the size it was formatted to: nothing is written past its end.
    if (offset + length > g.bytes) {
      SetLastError(kErrorSectorNotFound);
      return false;
    }
    return WriteAll(buffer, length, offset, transferred);
  }

  bool FormatTrack(const TrackLayout& t) override {
    if (!Ready()) return false;
    if (readOnly_) {
      SetLastError(kErrorWriteProtect);
      return false;
    }
    const uint64_t trackBytes = uint64_t{t.sectorsPerTrack} * t.bytesPerSector;
    const uint64_t formatBytes = uint64_t{t.cylinders} * t.heads * trackBytes;
    const uint64_t at = (uint64_t{t.cylinder} * t.heads + t.head) * trackBytes;
    uint64_t size = 0;
    MediumGeometry drive;
    if (!Length(&size) || !DriveFormat(&drive)) return false;
    if (!drive.diskette) {
      // A larger medium is never cut to a diskette's size, nor grown.
      if (at + trackBytes > size) {
        SetLastError(kErrorSectorNotFound);
        return false;
      }
    } else if (const DisketteFormat* own = FindDisketteFormat(drive.cylinders, drive.heads, drive.sectorsPerTrack);
               own == nullptr || formatBytes > LargestDisketteFor(*own)) {
      SetLastError(kErrorInvalidParameter);  // a format the drive cannot lay down
      return false;
    } else if (size != formatBytes && ftruncate(fd_, static_cast<off_t>(formatBytes)) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    std::vector<uint8_t> fill(trackBytes, t.fillByte);
    uint32_t put = 0;
    if (!WriteAll(fill.data(), static_cast<uint32_t>(fill.size()), at, &put)) {
      // A diskette that could not be laid down keeps the size it had, when formatting grew it.
      if (formatBytes > size && drive.diskette) (void)!ftruncate(fd_, static_cast<off_t>(size));
      return false;
    }
    return true;
  }

  bool Flush() override {
    if (!Ready()) return false;
    if (fsync(fd_) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    return true;
  }

 private:
  void Reopen() {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // no diskette in the drive
    readOnly_ = readOnlyAccess_ || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    fd_ = open(path_.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd_ < 0 && !readOnly_ && (errno == EACCES || errno == EROFS)) {
      readOnly_ = true;
      fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    }
  }
  // Writes all `length` bytes; false, with the reason, when fewer went. A full file system takes a
  // part and then reports ENOSPC, or nothing at all.
  bool WriteAll(const void* buffer, uint32_t length, uint64_t offset, uint32_t* transferred) {
    size_t written = 0;
    const bool whole =
        WriteWhole(fd_, static_cast<const uint8_t*>(buffer), length, static_cast<int64_t>(offset), &written);
    *transferred = static_cast<uint32_t>(written);
    if (whole) return true;
    if (errno == ENOSPC || errno == EDQUOT) {
      SetLastError(kErrorHandleDiskFull);
    } else {
      SetLastErrorFromErrno(errno);
    }
    return false;
  }
  bool Ready() {
    if (fd_ < 0) {
      SetLastError(kErrorNotReady);
      return false;
    }
    return true;
  }
  std::string path_;
  bool readOnlyAccess_ = false;
  int fd_ = -1;
  bool readOnly_ = false;
};

}  // namespace

std::unique_ptr<Medium> OpenVirtualFloppy(const std::string& path, MediumAccess access) {
  return std::make_unique<VirtualFloppy>(path, access);
}

}  // namespace platform
