// Bounce-buffered pread and pwrite.
#include "platform/direct_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

// Reads in bounce-sized pieces, each at offset plus what has already arrived. For example, a
// length of 10000 with a 4096-byte bounce reads 4096, 4096 and 1808 bytes.
int DirectRead(int fd, uint8_t* bounce, uint32_t bounceBytes, uint64_t offset, void* buffer,
               uint32_t length, uint32_t* transferred) {
  *transferred = 0;
  while (*transferred < length) {
    const uint32_t piece = std::min(length - *transferred, bounceBytes);
    const ssize_t got = pread(fd, bounce, piece, static_cast<off_t>(offset + *transferred));
    if (got < 0) return errno;
    if (buffer != nullptr) std::memcpy(static_cast<uint8_t*>(buffer) + *transferred, bounce, static_cast<size_t>(got));
    *transferred += static_cast<uint32_t>(got);
    // A short piece ends the loop and still returns 0, leaving *transferred below length for the
    // caller to compare.
    if (static_cast<uint32_t>(got) < piece) break;  // the end of the medium
  }
  return 0;
}

// Unlike a read, a short write is not final: the loop copies the remaining bytes into the bounce
// again and carries on at the advanced offset.
int DirectWrite(int fd, uint8_t* bounce, uint32_t bounceBytes, uint64_t offset, const void* buffer,
                uint32_t length, uint32_t* transferred) {
  *transferred = 0;
  while (*transferred < length) {
    const uint32_t piece = std::min(length - *transferred, bounceBytes);
    std::memcpy(bounce, static_cast<const uint8_t*>(buffer) + *transferred, piece);
    const ssize_t put = pwrite(fd, bounce, piece, static_cast<off_t>(offset + *transferred));
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;  // past the end of the medium
    *transferred += static_cast<uint32_t>(put);
  }
  return 0;
}

}  // namespace platform
