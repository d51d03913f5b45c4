// Replacing output file. Until the rename, the target keeps its old content whatever happens; an
// interrupt (SIGINT, SIGTERM, SIGHUP) removes the temporary file before the process ends. A kill
// that cannot be caught leaves at most the hidden temporary file, never a part under the target's name.
//
// System calls used: stat, access, mkstemp, write, pwrite, fchmod, fsync, rename, unlink, umask,
// realpath (a symbolic link is replaced at the file it points to, not turned into a plain file).
#include "platform/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The temporary file that a signal handler must remove; a fixed buffer, as the handler may not
// allocate. One replacing file is open at a time in either program.
char gPendingPath[PATH_MAX];
volatile sig_atomic_t gPending = 0;

extern "C" void RemovePendingAndDie(int sig) {
  if (gPending) unlink(gPendingPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void WatchSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, RemovePendingAndDie);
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
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return OutputTarget::kStream;
  return OutputTarget::kFile;
}

bool OutputExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    gPending = 0;
    unlink(temporary_.c_str());
    temporary_.clear();
  }
}

bool ReplacingFile::Open(const std::string& target, std::string* error) {
  Discard();
  if (target.empty()) {
    *error = "no output file name";
    return false;
  }
  target_ = target;
  switch (ClassifyOutput(target)) {
    case OutputTarget::kBlockDevice:
      *error = target + " is a block device, not a file";
      return false;
    case OutputTarget::kDirectory:
      *error = target + " is a directory";
      return false;
    case OutputTarget::kStream:
      fd_ = open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd_ < 0) *error = Reason("cannot open " + target);
      return fd_ >= 0;
    case OutputTarget::kFile:
      break;
  }
  if (access(target.c_str(), F_OK) == 0) {
    if (access(target.c_str(), W_OK) != 0) {
      *error = Reason("cannot write " + target);
      return false;
    }
    char resolved[PATH_MAX];
    if (realpath(target.c_str(), resolved) != nullptr) target_ = resolved;
  }
  const std::string directory = DirectoryOf(target_);
  const size_t slash = target_.rfind('/');
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = directory + "/." + name + ".XXXXXX";
  if (pattern.size() >= sizeof gPendingPath) {
    *error = "the output path is too long";
    return false;
  }
  fd_ = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = Reason("cannot create a file in " + directory);
    return false;
  }
  temporary_ = pattern;
  std::memcpy(gPendingPath, temporary_.c_str(), temporary_.size() + 1);
  gPending = 1;
  WatchSignals();
  return true;
}

bool ReplacingFile::Append(const uint8_t* data, size_t size, std::string* error) {
  return WriteAll(data, size, -1, error);
}

bool ReplacingFile::Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error) {
  return WriteAll(data, size, static_cast<int64_t>(position), error);
}

bool ReplacingFile::WriteAll(const uint8_t* data, size_t size, int64_t position, std::string* error) {
  while (size > 0) {
    const ssize_t n = position < 0 ? write(fd_, data, size) : pwrite(fd_, data, size, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      *error = Reason("cannot write " + (temporary_.empty() ? target_ : temporary_));
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    if (position >= 0) position += n;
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
  mode_t wanted = static_cast<mode_t>(mode);
  if (mode == kKeepMode) {
    struct stat old {};
    wanted = stat(target_.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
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
  gPending = 0;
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
