// The payload header: geometry, marker, compressed length and the optional checksum record, parsed
// from bytes by the one parser that the restorer and keldpack share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/payload_format.h"
#include "core/disk_geometry.h"

namespace keld {

struct PayloadHeader {
  uint8_t geometry[kDiskGeometryBytes] = {};  // bytes the payload did not hold stay zero
  uint16_t marker = 0;
  uint32_t compressedLength = 0;
  bool hasStoredChecksum = false;
  uint32_t storedChecksum = 0;
  // Where the compressed stream starts, counted from the payload's first byte: 51 behind a
  // checksum record, otherwise 42 (a marker without a valid record gives its 9 bytes to the stream).
  size_t streamAt = layout::kPayloadHeaderBytesWithoutChecksum;
};

// Parses the payload's first `size` bytes (at most 51 are looked at) into `header`. Returns 0, or
// 30 when the geometry, the marker, the compressed length or, behind the marker, the checksum
// record is cut short; the fields that were there are filled all the same.
int32_t ParsePayloadHeader(const uint8_t* bytes, size_t size, PayloadHeader* header);

// The header as the packer writes it: marker, compressed length and checksum record always present.
void PackPayloadHeader(const Geometry& geometry, uint32_t compressedLength, uint32_t checksum,
                       uint8_t out[layout::kPayloadHeaderBytes]);

// Reads the header of the payload at `payloadOffset` of `file` into `header` and leaves `file` at
// the compressed stream. Returns 0, 24 (the payload is not at `payloadOffset`) or 30 (a header field
// is cut short; the fields that were there are filled all the same).
int32_t ReadPayloadHeaderFrom(std::FILE* file, uint32_t payloadOffset, PayloadHeader* header);

// ReadPayloadHeaderFrom for the restorer: fills payloadGeometry, bootParameters, imageBytes, payloadMagic, compressedRemaining,
// hasStoredChecksum and storedChecksum of gState and leaves `file` at the compressed stream.
// Returns 0, 24 (the payload is not at `payloadOffset`) or 30 (a header field is cut short).
int32_t ReadPayloadHeader(std::FILE* file, uint32_t payloadOffset);

}  // namespace keld
