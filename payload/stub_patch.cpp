// Stub patching: the anchor must be unique, or the offset could land in the wrong place.
#include "payload/stub_patch.h"

#include <algorithm>

#include "core/le_bytes.h"

namespace keld {

void PayloadAnchor(uint8_t out[kPayloadAnchorBytes]) {
  for (uint32_t i = 0; i < kPayloadAnchorBytes; ++i) {
    out[i] = static_cast<uint8_t>(kMaskedPayloadAnchor[i] ^ kPayloadAnchorMask);
  }
}

std::vector<size_t> FindPayloadAnchors(const uint8_t* data, size_t size) {
  uint8_t anchor[kPayloadAnchorBytes];
  PayloadAnchor(anchor);
  std::vector<size_t> found;
  const uint8_t* end = data + size;
  for (const uint8_t* p = data;; ++p) {
    p = std::search(p, end, anchor, anchor + kPayloadAnchorBytes);
    if (p == end) break;
    found.push_back(static_cast<size_t>(p - data));
  }
  return found;
}

bool PatchPayloadOffset(std::vector<uint8_t>* program, uint32_t offset, std::string* error) {
  const std::vector<size_t> found = FindPayloadAnchors(program->data(), program->size());
  if (found.empty()) {
    *error = "the program holds no payload anchor (is it a keld program?)";
    return false;
  }
  if (found.size() > 1) {
    *error = "the program holds the payload anchor " + std::to_string(found.size()) +
             " times; the offset has no unique place";
    return false;
  }
  const size_t at = found[0] + kPayloadAnchorBytes;
  if (at + 4 > program->size()) {
    *error = "the payload anchor ends the program; no room for the offset";
    return false;
  }
  // A program that already carries a payload would keep it in the middle of the new file.
  if (ReadLe32(program->data() + at) != 0) {
    *error = "the program already carries a payload; use a bare keld program";
    return false;
  }
  WriteLe32(program->data() + at, offset);
  return true;
}

}  // namespace keld
