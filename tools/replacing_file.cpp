// Replacing output file. Until the rename, the target keeps its old content whatever happens; an
// interrupt (SIGINT, SIGTERM, SIGHUP) removes the temporary file before the process ends.
#include "tools/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace keldpack {

namespace {

// The temporary file that a signal handler must remove; a fixed buffer, as the handler may not
// allocate.
char gPendingPath[4096];
// Nonzero only while gPendingPath names a temporary file that this process created and has neither
// renamed nor removed; the signal handler reads it to decide whether there is anything to unlink.
volatile sig_atomic_t gPending = 0;

// Removes the pending temporary, then restores the default action and raises the same signal
// again, so the process still ends with that signal's usual status instead of returning from the
// handler.
extern "C" void RemovePendingAndDie(int sig) {
  if (gPending) unlink(gPendingPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void WatchSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemovePendingAndDie);
}

// Reads errno when called, so it must be built right after the failing call, before anything else
// can change errno.
std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// "d/out.img" gives "d", "/out.img" gives "/", and "out.img" gives ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) close(fd_);
  // A non-empty temporary means Commit never reached its rename, so the partial file is removed
  // and the handler is told first that there is nothing left for it to remove.
  if (!temporary_.empty()) {
    gPending = 0;
    unlink(temporary_.c_str());
  }
}

bool ReplacingFile::Open(const std::string& target, std::string* error) {
  target_ = target;
  const std::string directory = DirectoryOf(target);
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // For "d/out.img" this makes "d/.out.img.XXXXXX"; mkstemp fills in the X's, and keeping it in
  // the target's directory lets the later rename stay within one file system.
  std::string pattern = directory + "/." + name + ".XXXXXX";
  if (pattern.size() >= sizeof gPendingPath) {
    *error = "the output path is too long";
    return false;
  }
  fd_ = mkstemp(pattern.data());
  if (fd_ < 0) {
    *error = Reason("cannot create a file in " + directory);
    return false;
  }
  temporary_ = pattern;
  // The path and its terminating null are copied before gPending is set, so a signal never sees a
  // half-copied path.
  std::memcpy(gPendingPath, temporary_.c_str(), temporary_.size() + 1);
  gPending = 1;
  WatchSignals();
  return true;
}

bool ReplacingFile::Append(const uint8_t* data, size_t size, std::string* error) {
  while (size > 0) {
    const ssize_t n = write(fd_, data, size);
    // An interrupted write is retried; a zero count is treated as a failure so that the loop
    // cannot spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = Reason("cannot write " + temporary_);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplacingFile::Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error) {
  while (size > 0) {
    // pwrite leaves the file offset where it was, so a later Append still continues at the end.
    const ssize_t n = pwrite(fd_, data, size, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = Reason("cannot write " + temporary_);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    position += static_cast<uint64_t>(n);
  }
  return true;
}

bool ReplacingFile::Commit(mode_t mode, std::string* error) {
  // The mode is set and the data flushed before the rename, so the target never appears with
  // partial content or the wrong mode.
  if (fchmod(fd_, mode) != 0) {
    *error = Reason("cannot set the mode of " + temporary_);
    return false;
  }
  if (fsync(fd_) != 0) {
    *error = Reason("cannot flush " + temporary_);
    return false;
  }
  const int rc = close(fd_);
  // The descriptor is forgotten even if close fails, so the destructor never closes it a second
  // time.
  fd_ = -1;
  if (rc != 0) {
    *error = Reason("cannot close " + temporary_);
    return false;
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = Reason("cannot replace " + target_);
    return false;
  }
  // After the rename the temporary's path is the target, so it must not be unlinked by the
  // destructor or the handler.
  gPending = 0;
  temporary_.clear();
  // The rename itself is durable only once the directory is flushed.
  const int dir = open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY);
  // A directory that cannot be opened or flushed does not make the commit fail.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace keldpack
