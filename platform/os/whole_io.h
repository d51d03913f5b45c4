// Whole reads and writes on a file descriptor: the loop over short transfers and interrupted calls,
// written once for every caller that works on plain descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes all `size` bytes, at `position` or, when it is negative, at the descriptor's offset. A
// write that takes nothing leaves errno at ENOSPC, the reason it stands for.
bool WriteWhole(int fd, const uint8_t* data, size_t size, int64_t position = -1);
// Reads exactly `length` bytes at `offset`; false on an error or an early end of the file.
bool ReadWholeAt(int fd, uint8_t* buffer, size_t length, uint64_t offset);

}  // namespace platform
