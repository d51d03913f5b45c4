// Whole reads and writes on a file descriptor: the loop over short transfers and interrupted calls,
// written once for every caller that works on plain descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes all `size` bytes, at `position` or, when it is negative, at the descriptor's offset. A
// write that takes nothing leaves errno at ENOSPC, the reason it stands for. `written`, when given,
// receives how many bytes went, also when not all of them did.
bool WriteWhole(int fd, const uint8_t* data, size_t size, int64_t position = -1, size_t* written = nullptr);
// Reads up to `length` bytes at `offset`, fewer only where the file ends: the count, or -1 on an
// error.
int64_t ReadAt(int fd, uint8_t* buffer, size_t length, uint64_t offset);
// Reads exactly `length` bytes at `offset`; false on an error or an early end of the file.
bool ReadWholeAt(int fd, uint8_t* buffer, size_t length, uint64_t offset);
// One read at the descriptor's offset, as much as it gives: the count (0 at the end of the file),
// or -1 on an error.
int64_t ReadSome(int fd, uint8_t* buffer, size_t capacity);

}  // namespace platform
