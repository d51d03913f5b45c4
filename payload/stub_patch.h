// Finding the payload anchor in a copy of the program and writing the payload offset behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "payload/payload_offset.h"

namespace keld {

// The anchor as it stands in the program (kMaskedPayloadAnchor unmasked).
void PayloadAnchor(uint8_t out[kPayloadAnchorBytes]);

// Positions of every occurrence of the anchor in `data`, in order.
std::vector<size_t> FindPayloadAnchors(const uint8_t* data, size_t size);

// Writes `offset` little-endian into the 4 bytes behind the anchor. The program must hold the
// anchor exactly once, with room behind it, and carry no payload yet (offset 0); otherwise returns false with the reason in `error`.
bool PatchPayloadOffset(std::vector<uint8_t>* program, uint32_t offset, std::string* error);

}  // namespace keld
