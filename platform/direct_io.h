// Positioned reads and writes through an aligned bounce buffer, as devices opened with O_DIRECT
// need: the caller's buffers have no alignment of their own.
#pragma once

#include <cstdint>

namespace platform {

// Both return 0, or the errno of the call that failed (ENOSPC when a write moved nothing).
// A read stops early at the end of the medium; `buffer` may be null to read and discard.
int DirectRead(int fd, uint8_t* bounce, uint32_t bounceBytes, uint64_t offset, void* buffer,
               uint32_t length, uint32_t* transferred);
int DirectWrite(int fd, uint8_t* bounce, uint32_t bounceBytes, uint64_t offset, const void* buffer,
                uint32_t length, uint32_t* transferred);

}  // namespace platform
