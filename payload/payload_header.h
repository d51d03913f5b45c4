// Reading the payload header: geometry, marker, compressed length and the optional checksum record.
#pragma once

#include <cstdint>
#include <cstdio>

namespace keld {

constexpr uint16_t kChecksumMarker = 0x55AA;
constexpr uint8_t kHeaderChecksumTag = 0x85;
constexpr uint8_t kTrailerChecksumTag = 0x82;
constexpr uint8_t kSignatureTag = 0x81;

// Fills payloadGeometry, bootParameters, imageBytes, payloadMagic, compressedRemaining,
// hasStoredChecksum and storedChecksum of gState and leaves `file` at the compressed stream.
// Returns 0, 24 (the payload is not at `payloadOffset`) or 30 (a header field is cut short).
int32_t ReadPayloadHeader(std::FILE* file, uint32_t payloadOffset);

}  // namespace keld
