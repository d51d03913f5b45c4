// Files (Linux). System calls used: stat, lstat, fstat, access, realpath, mkdir, rmdir, open,
// mkostemp, unlink, fcntl, lseek, close; the transfers go through whole_io.
#include "platform/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/whole_io.h"

namespace platform {

namespace {

// Sockets share kPipe with FIFOs. kSymbolicLink can only come through lstat, because stat follows
// the link to its target.
FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISFIFO(mode) || S_ISSOCK(mode)) return FileKind::kPipe;
  if (S_ISLNK(mode)) return FileKind::kSymbolicLink;
  return FileKind::kOther;
}

// Reads errno straight away, so it must be called right after the stat-family call, before
// anything else can change errno. ENOENT gives kAbsent; any other failure (EACCES, ENOTDIR, ...)
// gives kUnknown, with bytes, device and inode left at 0.
FileStatus StatusFrom(int rc, const struct stat& st) {
  FileStatus status;
  if (rc != 0) {
    status.kind = errno == ENOENT ? FileKind::kAbsent : FileKind::kUnknown;
    return status;
  }
  status.kind = KindOf(st.st_mode);
  status.bytes = static_cast<uint64_t>(st.st_size);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  return status;
}

}  // namespace

FileStatus StatusOf(const std::string& path) {
  struct stat st {};
  const int rc = stat(path.c_str(), &st);
  return StatusFrom(rc, st);
}

FileStatus LinkStatusOf(const std::string& path) {
  struct stat st {};
  const int rc = lstat(path.c_str(), &st);
  return StatusFrom(rc, st);
}

bool IsReadable(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

// realpath with a null buffer allocates the result with malloc, so it is copied and then freed
// here; any failure, such as a missing component or a loop, gives the empty string.
std::string ResolvedPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved = real;
  std::free(real);
  return resolved;
}

// The umask clears bits from 0777: with umask 022 the folder gets 0755.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

void File::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool File::OpenForReading(const std::string& path) {
  Close();
  // O_NONBLOCK: a FIFO with no writer opens at once instead of holding the open for ever.
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  return fd_ >= 0;
}

// mkostemp replaces the six X's in place, so it needs the string's writable buffer. Unlinking
// straight after creation leaves the descriptor as the file's only reference, so the data goes
// when it is closed or the process ends.
bool File::OpenScratch(std::string* error) {
  Close();
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/keldpack.XXXXXX";
  fd_ = mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot create a temporary file in " + name.substr(0, name.rfind('/')) + ": " + std::strerror(errno);
    return false;
  }
  unlink(name.c_str());
  return true;
}

bool File::OpenStandardInput() {
  Close();
  // A duplicate shares the stream's file offset but not its descriptor, so Close on this File
  // leaves standard input open.
  fd_ = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  return fd_ >= 0;
}

bool File::OpenStandardOutput() {
  Close();
  fd_ = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  return fd_ >= 0;
}

// On a closed File fstat fails with EBADF, which gives kUnknown.
FileStatus File::Status() const {
  struct stat st {};
  const int rc = fstat(fd_, &st);
  return StatusFrom(rc, st);
}

int64_t File::ReadSome(uint8_t* buffer, size_t capacity) { return platform::ReadSome(fd_, buffer, capacity); }

int64_t File::ReadAt(uint8_t* buffer, size_t length, uint64_t offset) const {
  return platform::ReadAt(fd_, buffer, length, offset);
}

bool File::ReadWholeAt(uint8_t* buffer, size_t length, uint64_t offset) const {
  return platform::ReadWholeAt(fd_, buffer, length, offset);
}

bool File::WriteWhole(const uint8_t* data, size_t size) { return platform::WriteWhole(fd_, data, size); }

bool File::WriteWholeAt(const uint8_t* data, size_t size, uint64_t position) {
  return platform::WriteWhole(fd_, data, size, static_cast<int64_t>(position));
}

bool File::Rewind() { return lseek(fd_, 0, SEEK_SET) == 0; }

// Block devices report st_size 0, but seeking to their end gives their real size. *bytes is
// written only when both seeks succeed.
bool File::SizeBySeeking(uint64_t* bytes) {
  const off_t end = lseek(fd_, 0, SEEK_END);
  if (end < 0 || !Rewind()) return false;
  *bytes = static_cast<uint64_t>(end);
  return true;
}

}  // namespace platform
