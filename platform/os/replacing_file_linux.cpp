// Replacing output file. Until the rename, the target keeps its old content whatever happens; any
// ending the process can catch (a signal whose default ends it, exit()) removes the temporary file
// first. A kill that cannot be caught leaves at most the hidden temporary file, never a part under
// the target's name.
//
// System calls used: stat, lstat, readlink, access, mkstemp, write, pwrite, fstat, fchown, fchmod,
// sync_file_range, fsync, rename, unlink, umask, realpath, sigaction, atexit.
#include "platform/os/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/whole_io.h"

namespace platform {

namespace {

constexpr uint64_t kHandOnBytes = 8u << 20;

// The temporary files that a signal handler must remove, in fixed buffers, as the handler may not
// allocate: one slot per replacing file open at the same time (keldpack extract holds four).
constexpr int kPendingSlots = 8;
char gPendingPath[kPendingSlots][PATH_MAX];
volatile sig_atomic_t gPending[kPendingSlots] = {};

extern "C" void RemovePendingAtExit() {
  for (int k = 0; k < kPendingSlots; ++k) {
    if (gPending[k]) unlink(gPendingPath[k]);
    gPending[k] = 0;
  }
}

extern "C" void RemovePendingAndDie(int sig) {
  RemovePendingAtExit();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Every signal whose default action ends the process and that can be caught. One that is ignored
// (nohup, a program that ignores SIGPIPE) or already handled (a profiler's) is left as it is.
void WatchSignals() {
  static bool watching = false;
  if (watching) return;
  watching = true;
  std::atexit(RemovePendingAtExit);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                  SIGVTALRM, SIGPROF}) {
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler != SIG_DFL) {
      continue;
    }
    std::signal(sig, RemovePendingAndDie);
  }
}

// Where a dangling symbolic link points: the file it will be, written where it points as a link to
// an existing file is (that one realpath resolves later). Gives up after 40 links.
std::string FollowLinks(std::string path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return path;  // nothing dangles (/dev/stdout's magic link included)
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char link[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n <= 0) return path;
    link[n] = '\0';
    if (link[0] == '/') {
      path = link;
    } else {
      const size_t slash = path.rfind('/');
      path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
    }
  }
  return path;
}

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

uint32_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

OutputTarget ClassifyOutput(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return OutputTarget::kFile;
  if (S_ISBLK(st.st_mode)) return OutputTarget::kBlockDevice;
  if (S_ISDIR(st.st_mode)) return OutputTarget::kDirectory;
  if (S_ISCHR(st.st_mode)) return OutputTarget::kStream;
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return OutputTarget::kPipe;
  return OutputTarget::kFile;
}

bool OutputExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::RemovePending() { RemovePendingAtExit(); }

void ReplacingFile::Adopt(int fd, const std::string& name) {
  Discard();
  target_ = name;
  fd_ = fd;
  offset_ = end_ = 0;
}

void ReplacingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    gPending[slot_] = 0;
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool ReplacingFile::Open(const std::string& target, std::string* error) {
  Discard();
  offset_ = end_ = 0;
  if (target.empty()) {
    *error = "no output file name";
    return false;
  }
  target_ = FollowLinks(target);
  switch (ClassifyOutput(target_)) {
    case OutputTarget::kBlockDevice:
      *error = target + " is a block device, not a file";
      return false;
    case OutputTarget::kDirectory:
      *error = target + " is a directory";
      return false;
    case OutputTarget::kPipe:
      *error = target + " is a pipe (FIFO) or a socket, not a file";
      return false;
    case OutputTarget::kStream: {
      // O_NONBLOCK: the open never waits (a terminal line for its carrier); the node is checked
      // again on the open descriptor, as it may have been replaced since.
      fd_ = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
      if (fd_ < 0) {
        *error = Reason("cannot open " + target);
        return false;
      }
      struct stat st {};
      if (fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode) ||
          fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = target + " is not a file";
        Discard();
        return false;
      }
      return true;
    }
    case OutputTarget::kFile:
      break;
  }
  struct stat old {};
  const bool exists = stat(target_.c_str(), &old) == 0;
  if (exists) {
    if (access(target_.c_str(), W_OK) != 0) {
      *error = Reason("cannot write " + target);
      return false;
    }
    char resolved[PATH_MAX];
    if (realpath(target_.c_str(), resolved) != nullptr) target_ = resolved;
  }
  const std::string directory = DirectoryOf(target_);
  const size_t slash = target_.rfind('/');
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = directory + "/." + name + ".XXXXXX";
  if (pattern.size() >= sizeof gPendingPath[0]) {
    *error = "the output path is too long";
    return false;
  }
  slot_ = 0;
  while (slot_ < kPendingSlots && gPending[slot_]) ++slot_;
  if (slot_ == kPendingSlots) {
    *error = "too many output files are open at once";
    return false;
  }
  WatchSignals();
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = Reason("cannot create a file in " + directory);
    return false;
  }
  temporary_ = pattern;
  std::memcpy(gPendingPath[slot_], temporary_.c_str(), temporary_.size() + 1);
  gPending[slot_] = 1;
  if (fd_ <= STDERR_FILENO) {  // the caller let a standard descriptor be closed: lines would land here
    *error = "the standard descriptors are not open";
    Discard();
    return false;
  }
  // Whoever owned the old file owns the new one; asked now, before anything is written.
  if (exists && fchown(fd_, old.st_uid, old.st_gid) != 0) {
    *error = Reason("cannot give the new " + target + " the owner and group of the old one");
    Discard();
    return false;
  }
  return true;
}

bool ReplacingFile::Append(const uint8_t* data, size_t size, std::string* error) {
  return WriteAll(data, size, -1, error);
}

bool ReplacingFile::Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error) {
  return WriteAll(data, size, static_cast<int64_t>(position), error);
}

bool ReplacingFile::WriteStraightToDisk(bool on) {
  if (fd_ < 0 || temporary_.empty()) return false;
  if (on == direct_) return true;
  const int flags = fcntl(fd_, F_GETFL);
  if (flags < 0 || fcntl(fd_, F_SETFL, on ? (flags | O_DIRECT) : (flags & ~O_DIRECT)) != 0) return false;
  direct_ = on;
  // Direct writes name their place, so the descriptor's own position stayed behind: appends through
  // the cache go on from where the written bytes end.
  if (!on) lseek(fd_, static_cast<off_t>(offset_), SEEK_SET);
  return true;
}

bool ReplacingFile::WriteAll(const uint8_t* data, size_t size, int64_t position, std::string* error) {
  bool written;
  const int64_t at = position >= 0 ? position : static_cast<int64_t>(offset_);
  // Past the cache only whole units go, from an aligned buffer to an aligned place.
  if (direct_ && (at % static_cast<int64_t>(kDirectAlignment) != 0 || size % kDirectAlignment != 0 ||
                  reinterpret_cast<uintptr_t>(data) % kDirectAlignment != 0)) {
    WriteStraightToDisk(false);
  }
  if (direct_) {
    written = WriteWhole(fd_, data, size, at);
    // A file system may refuse a direct write it cannot place (EINVAL): the cache takes it, and
    // what follows, at the same place.
    if (!written && errno == EINVAL && WriteStraightToDisk(false)) written = WriteWhole(fd_, data, size, at);
    if (written && position < 0 && !direct_) lseek(fd_, static_cast<off_t>(at + static_cast<int64_t>(size)), SEEK_SET);
  } else {
    written = WriteWhole(fd_, data, size, position);
  }
  if (!written) {
    *error = Reason("cannot write " + (temporary_.empty() ? target_ : temporary_));
    return false;
  }
  const uint64_t after = static_cast<uint64_t>(at) + size;
  if (position < 0) offset_ = after;
  if (after > end_) end_ = after;
  // A large image is handed to the disk while it is written, not all at once by the final fsync,
  // which then waits only for the last piece. Only a hint: a failure here still shows at fsync.
  if (!temporary_.empty() && !direct_ && end_ - handedOn_ >= kHandOnBytes) {
    sync_file_range(fd_, static_cast<off_t>(handedOn_), static_cast<off_t>(end_ - handedOn_), SYNC_FILE_RANGE_WRITE);
    handedOn_ = end_;
  }
  return true;
}

bool ReplacingFile::Commit(uint32_t mode, std::string* error) {
  if (fd_ < 0) {
    *error = "no output file is open";
    return false;
  }
  if (temporary_.empty()) {  // a device or a pipe: nothing to put in place
    const int rc = close(fd_);
    fd_ = -1;
    if (rc != 0) *error = Reason("cannot close " + target_);
    return rc == 0;
  }
  // Anything more than was written came from elsewhere through the same descriptor.
  struct stat written {};
  if (fstat(fd_, &written) != 0 || static_cast<uint64_t>(written.st_size) != end_) {
    *error = "the temporary file " + temporary_ + " holds " + std::to_string(written.st_size) + " bytes, not the " +
             std::to_string(end_) + " written";
    return false;
  }
  struct stat old {};
  const bool exists = stat(target_.c_str(), &old) == 0;
  mode_t wanted = static_cast<mode_t>(mode);
  if (mode == kKeepMode) wanted = exists ? (old.st_mode & 07777) : NewFileMode();
  if (exists && fchown(fd_, old.st_uid, old.st_gid) != 0) {
    *error = Reason("cannot give the new " + target_ + " the owner and group of the old one");
    return false;
  }
  if (fchmod(fd_, wanted) != 0) {
    *error = Reason("cannot set the mode of " + temporary_);
    return false;
  }
  // A full volume may only show here, when the kernel writes back what it had accepted.
  if (fsync(fd_) != 0) {
    *error = Reason("cannot flush " + temporary_);
    return false;
  }
  const int rc = close(fd_);
  fd_ = -1;
  if (rc != 0) {
    *error = Reason("cannot close " + temporary_);
    return false;
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = Reason("cannot replace " + target_);
    return false;
  }
  gPending[slot_] = 0;
  temporary_.clear();
  // The rename itself is durable only once the directory is flushed.
  const int dir = open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace platform
