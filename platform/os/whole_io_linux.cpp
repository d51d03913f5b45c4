// Whole reads and writes on a file descriptor. System calls used: read, write, pread, pwrite.
#include "platform/os/whole_io.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// A call that a signal interrupted before it moved any byte is simply made again.
template <typename Call>
ssize_t Uninterrupted(Call call) {
  for (;;) {
    const ssize_t n = call();
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

bool WriteWhole(int fd, const uint8_t* data, size_t size, int64_t position, size_t* written) {
  size_t done = 0;
  if (written != nullptr) *written = 0;
  while (done < size) {
    const ssize_t n = Uninterrupted([&] {
      if (position < 0) return write(fd, data + done, size - done);
      return pwrite(fd, data + done, size - done, static_cast<off_t>(position) + static_cast<off_t>(done));
    });
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
    if (written != nullptr) *written = done;
  }
  return true;
}

int64_t ReadAt(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  size_t done = 0;
  while (done < length) {
    const ssize_t n =
        Uninterrupted([&] { return pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done)); });
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool ReadWholeAt(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  return ReadAt(fd, buffer, length, offset) == static_cast<int64_t>(length);
}

int64_t ReadSome(int fd, uint8_t* buffer, size_t capacity) {
  return Uninterrupted([&] { return read(fd, buffer, capacity); });
}

}  // namespace platform
