// The smallest raw DEFLATE stream we know how to find, for `--level max`: zopfli's iterated search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace keld {

// Told how many input bytes are compressed so far, of how many.
using DeflateProgress = std::function<void(uint64_t done, uint64_t total)>;

// The input is searched in pieces of this size, in parallel.
constexpr size_t kSmallestDeflatePieceBytes = 256 * 1024;

// Raw DEFLATE of all of `input`, ending in a final block. Time grows with the input at roughly a
// thousandth of libdeflate's speed: meant for diskette-sized input.
std::vector<uint8_t> DeflateSmallest(const std::vector<uint8_t>& input, const DeflateProgress& progress,
                                     size_t pieceBytes = kSmallestDeflatePieceBytes);

}  // namespace keld
