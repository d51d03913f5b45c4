// The program's own file, shared by the decompressor (worker thread) and the substitution table
// (dialog thread): every read goes through here, one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace keld {

// Reads up to `count` bytes at the file's current position; 0 at the end or on an error.
size_t ReadPayloadFile(uint8_t* buffer, size_t count);
// Held by whoever reads or moves the file position.
std::mutex& PayloadFileMutex();

}  // namespace keld
