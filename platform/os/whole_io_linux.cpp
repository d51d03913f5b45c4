// Whole reads and writes on a file descriptor. System calls used: write, pwrite, pread.
#include "platform/os/whole_io.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

bool WriteWhole(int fd, const uint8_t* data, size_t size, int64_t position) {
  while (size > 0) {
    const ssize_t n = position < 0 ? write(fd, data, size) : pwrite(fd, data, size, static_cast<off_t>(position));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    if (position >= 0) position += n;
  }
  return true;
}

bool ReadWholeAt(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n = pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace platform
