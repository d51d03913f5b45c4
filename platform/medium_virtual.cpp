// The virtual floppy: a plain file stands for the diskette in a drive.
//
// Its size is its format (a standard diskette size is a diskette formatted that way, a larger one a
// removable medium, an empty file an unformatted diskette), a file without any write permission bit
// is a write-protected diskette (also for root, who could write it all the same), and a missing
// file is an empty drive. Formatting a track lays down its sectors with the fill byte and gives the
// file the size of the format.
//
// System calls used: open, close, fstat, stat, pread, pwrite, ftruncate, fsync, flock (the lock:
// another program holding the file counts as the volume being in use).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/error_map.h"
#include "platform/media.h"
#include "platform/virtual_floppy_faults.h"

namespace platform {
namespace {

struct FaultState {
  VirtualFloppyFaults faults;
  VirtualFloppyJournal journal;
  std::vector<TrackAddress> formattedSinceSet;
  bool removed = false;  // outlives the handle: a re-opened drive is still empty
};

std::mutex gFaultLock;
std::map<std::string, FaultState>& Faults() {
  static std::map<std::string, FaultState> faults;
  return faults;
}

bool Contains(const std::vector<TrackAddress>& list, TrackAddress t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}

class VirtualFloppy : public Medium {
 public:
  explicit VirtualFloppy(std::string path) : path_(std::move(path)) { Reopen(); }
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
    std::vector<uint8_t> corrupted;
    const void* data = buffer;
    {
      std::lock_guard<std::mutex> guard(gFaultLock);
      auto it = Faults().find(path_);
      if (it != Faults().end()) {
        FaultState& s = it->second;
        if (s.faults.removeAfterWrites >= 0 &&
            s.journal.writes >= static_cast<uint64_t>(s.faults.removeAfterWrites)) {
          s.removed = true;
          SetLastError(kErrorNotReady);
          return false;
        }
        TrackAddress t = TrackOf(g, offset);
        bool formatted = Contains(s.formattedSinceSet, t);
        if (Contains(s.faults.alwaysFail, t) ||
            (Contains(s.faults.failUntilFormatted, t) && !formatted)) {
          SetLastError(kErrorSectorNotFound);
          return false;
        }
        if (Contains(s.faults.corruptUntilFormatted, t) && !formatted && length > 0) {
          const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
          corrupted.assign(bytes, bytes + length);
          corrupted[length / 2] ^= 0x5A;
          data = corrupted.data();
        }
        ++s.journal.writes;
      }
    }
    ssize_t put = pwrite(fd_, data, length, static_cast<off_t>(offset));
    if (put < 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    *transferred = static_cast<uint32_t>(put);
    return true;
  }

  bool FormatTrack(const TrackLayout& t) override {
    if (!Ready()) return false;
    if (readOnly_) {
      SetLastError(kErrorWriteProtect);
      return false;
    }
    const uint64_t trackBytes = uint64_t{t.sectorsPerTrack} * t.bytesPerSector;
    const uint64_t formatBytes = uint64_t{t.cylinders} * t.heads * trackBytes;
    uint64_t size = 0;
    if (!Length(&size)) return false;
    if (size != formatBytes && ftruncate(fd_, static_cast<off_t>(formatBytes)) != 0) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    std::vector<uint8_t> fill(trackBytes, t.fillByte);
    off_t at = static_cast<off_t>((uint64_t{t.cylinder} * t.heads + t.head) * trackBytes);
    if (pwrite(fd_, fill.data(), fill.size(), at) != static_cast<ssize_t>(fill.size())) {
      SetLastErrorFromErrno(errno);
      return false;
    }
    std::lock_guard<std::mutex> guard(gFaultLock);
    FaultState& s = Faults()[path_];
    s.journal.formatted.push_back({t.cylinder, t.head});
    s.formattedSinceSet.push_back({t.cylinder, t.head});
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
    readOnly_ = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    fd_ = open(path_.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd_ < 0 && !readOnly_ && (errno == EACCES || errno == EROFS)) {
      readOnly_ = true;
      fd_ = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    }
  }
  bool Ready() {
    bool removed = false;
    {
      std::lock_guard<std::mutex> guard(gFaultLock);
      auto it = Faults().find(path_);
      removed = it != Faults().end() && it->second.removed;
    }
    if (fd_ < 0 || removed) {
      SetLastError(kErrorNotReady);
      return false;
    }
    return true;
  }
  static TrackAddress TrackOf(const MediumGeometry& g, uint64_t offset) {
    uint64_t track = offset / (uint64_t{g.sectorsPerTrack} * g.bytesPerSector);
    return {static_cast<uint32_t>(track / g.heads), static_cast<uint32_t>(track % g.heads)};
  }

  std::string path_;
  int fd_ = -1;
  bool readOnly_ = false;
};

}  // namespace

std::unique_ptr<Medium> OpenVirtualFloppy(const std::string& path) {
  return std::make_unique<VirtualFloppy>(path);
}

void SetVirtualFloppyFaults(const std::string& path, const VirtualFloppyFaults& faults) {
  std::lock_guard<std::mutex> guard(gFaultLock);
  Faults()[path] = FaultState{faults, {}, {}, false};
}

void ClearVirtualFloppyFaults() {
  std::lock_guard<std::mutex> guard(gFaultLock);
  Faults().clear();
}

VirtualFloppyJournal GetVirtualFloppyJournal(const std::string& path) {
  std::lock_guard<std::mutex> guard(gFaultLock);
  auto it = Faults().find(path);
  return it == Faults().end() ? VirtualFloppyJournal{} : it->second.journal;
}

}  // namespace platform
