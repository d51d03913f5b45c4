// Where the payload begins in the program's own file.
//
// The offset lives in the program's initialised data behind a 16-byte anchor that occurs once in
// the program; the packer finds the anchor in its copy of the program and writes the offset behind it.
#pragma once

#include <cstdint>

namespace keld {

constexpr uint32_t kPayloadAnchorBytes = 16;
// The anchor's bytes, each XOR 0x5A, so that the packer's own copy never matches.
constexpr uint8_t kPayloadAnchorMask = 0x5A;
extern const uint8_t kMaskedPayloadAnchor[kPayloadAnchorBytes];

// 0 in a bare program that carries no payload.
uint32_t PayloadOffset();
// Harnesses that run the whole job over a file of their own give its offset here; 0 puts the
// program's own value back.
void SetPayloadOffsetForTesting(uint32_t offset);

}  // namespace keld
