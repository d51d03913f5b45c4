// Bounce-buffered pread and pwrite.
#include "platform/media/direct_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
// Pieces are read and written in bounce-buffer memory aligned to this boundary, because a buffer
// opened with O_DIRECT cannot take the caller's unaligned memory.
constexpr size_t kAlign = 4096;  // covers the logical block size of every device O_DIRECT meets
}

// A failed posix_memalign leaves data_ null, which is what Ready reports.
BounceBuffer::BounceBuffer(uint32_t bytes) : bytes_(bytes) {
  void* memory = nullptr;
  if (posix_memalign(&memory, kAlign, bytes) == 0) data_ = static_cast<uint8_t*>(memory);
}

// Freeing a null pointer does nothing, so this also holds after a failed allocation.
BounceBuffer::~BounceBuffer() { std::free(data_); }

int BounceBuffer::Read(int fd, uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) {
  *transferred = 0;
  while (*transferred < length) {
    // Each piece fits the bounce buffer: a length of 10000 with bytes_ 4096 goes as 4096, 4096 and
    // 1808.
    const uint32_t piece = std::min(length - *transferred, bytes_);
    const ssize_t got = pread(fd, data_, piece, static_cast<off_t>(offset + *transferred));
    if (got < 0) return errno;
    // Only the bytes actually read are copied, so a short last piece leaves the rest of the
    // caller's buffer untouched.
    if (buffer != nullptr) std::memcpy(static_cast<uint8_t*>(buffer) + *transferred, data_, static_cast<size_t>(got));
    *transferred += static_cast<uint32_t>(got);
    if (static_cast<uint32_t>(got) < piece) break;  // the end of the medium
  }
  return 0;
}

int BounceBuffer::Write(int fd, uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) {
  *transferred = 0;
  while (*transferred < length) {
    const uint32_t piece = std::min(length - *transferred, bytes_);
    std::memcpy(data_, static_cast<const uint8_t*>(buffer) + *transferred, piece);
    const ssize_t put = pwrite(fd, data_, piece, static_cast<off_t>(offset + *transferred));
    if (put < 0) return errno;
    // A write that moves nothing would otherwise loop forever; transferred still counts what
    // earlier pieces wrote.
    if (put == 0) return ENOSPC;  // past the end of the medium
    *transferred += static_cast<uint32_t>(put);
  }
  return 0;
}

}  // namespace platform
