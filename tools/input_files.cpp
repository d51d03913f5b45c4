// Input files of keldpack.
#include "tools/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace keldpack {

namespace {

// A text that is meant to be read and printed; far larger is a wrong file given by mistake.
constexpr uint64_t kMaximumTextBytes = 1u << 20;

}  // namespace

bool ReadSmallFile(const std::string& path, uint64_t maximumBytes, std::vector<uint8_t>* out, std::string* error) {
  // O_NONBLOCK: a FIFO with no writer is refused below instead of holding the open for ever.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = path + " is not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > maximumBytes) {
    close(fd);
    *error = path + " is larger than " + std::to_string(maximumBytes) + " bytes";
    return false;
  }
  out->assign(static_cast<size_t>(st.st_size), 0);
  size_t done = 0;
  while (done < out->size()) {
    const ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "cannot read " + path + (n < 0 ? std::string(": ") + std::strerror(errno) : ": it shrank");
      close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

bool ReadTextFile(const std::string& path, const char* what, std::string* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(path, kMaximumTextBytes, &bytes, error)) {
    *error = std::string("the ") + what + " text: " + *error;
    return false;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0) {
      *error = std::string("the ") + what + " text " + path + " holds a NUL byte at offset " + std::to_string(i) +
               "; texts are plain code page 437 text";
      return false;
    }
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

bool IsPipe(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
  *error = path + " is a pipe (FIFO) or a socket, not a file";
  return true;
}

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity id;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.exists = true;
  }
  return id;
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
}

}  // namespace keldpack
