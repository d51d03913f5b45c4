// Positioned reads and writes through an aligned bounce buffer, as devices opened with O_DIRECT
// need: the caller's buffers have no alignment of their own.
#pragma once

#include <cstdint>

namespace platform {

class BounceBuffer {
 public:
  explicit BounceBuffer(uint32_t bytes);
  ~BounceBuffer();
  BounceBuffer(const BounceBuffer&) = delete;
  BounceBuffer& operator=(const BounceBuffer&) = delete;

  // False when the memory could not be had.
  bool Ready() const { return data_ != nullptr; }
  // Both return 0, or the errno of the call that failed (ENOSPC when a write moved nothing).
  // A read stops early at the end of the medium; `buffer` may be null to read and discard.
  int Read(int fd, uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred);
  int Write(int fd, uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred);

 private:
  uint8_t* data_ = nullptr;
  uint32_t bytes_;
};

}  // namespace platform
