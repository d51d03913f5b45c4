// The payload header: one parser over bytes, and the restore job's read of it from its own file.
#include "payload/payload_header.h"

#include <algorithm>
#include <cstring>

#include "core/le_bytes.h"
#include "core/restore_state.h"
#include "core/status_codes.h"

namespace keld {

// Fields are filled in layout order, each only once its bytes are known to be there, so a
// cut-short header returns the read fault with the earlier fields already set and the later ones
// left at their defaults.
int32_t ParsePayloadHeader(const uint8_t* bytes, size_t size, PayloadHeader* header) {
  using namespace layout;
  *header = PayloadHeader{};
  // A payload that ends inside the geometry is caught by the marker; what was not there stays zero.
  std::memcpy(header->geometry, bytes, std::min(size, kDiskGeometryBytes));
  if (size < kMarkerAt + 2) return kStatusReadFault;
  header->marker = ReadLe16(bytes + kMarkerAt);
  if (size < kCompressedLengthAt + 4) return kStatusReadFault;
  header->compressedLength = ReadLe32(bytes + kCompressedLengthAt);
  // Without the marker the compressed length is still kept, but the checksum record is never
  // looked at, so streamAt stays at the shorter header.
  if (header->marker != kPayloadMarker) return kStatusOk;
  if (size < kChecksumRecordAt + kChecksumRecordBytes) return kStatusReadFault;
  const uint8_t* record = bytes + kChecksumRecordAt;
  // A record with a wrong tag or content length is not an error: hasStoredChecksum stays false and
  // its bytes are left to the compressed stream.
  if (record[0] == kHeaderChecksumTag && ReadLe32(record + 1) == kChecksumContentBytes) {
    header->storedChecksum = ReadLe32(record + kRecordLeadBytes);
    header->hasStoredChecksum = true;
    header->streamAt = kPayloadHeaderBytes;
  }
  return kStatusOk;
}

// Always writes the checksum record with the tag and content length that the parser checks for, so
// parsing these bytes yields hasStoredChecksum and a streamAt of the full header.
void PackPayloadHeader(const Geometry& geometry, uint32_t compressedLength, uint32_t checksum,
                       uint8_t out[layout::kPayloadHeaderBytes]) {
  using namespace layout;
  PackGeometry(geometry, out + kGeometryAt);
  WriteLe16(out + kMarkerAt, kPayloadMarker);
  WriteLe32(out + kCompressedLengthAt, compressedLength);
  out[kChecksumRecordAt] = kHeaderChecksumTag;
  WriteLe32(out + kChecksumRecordAt + 1, kChecksumContentBytes);
  WriteLe32(out + kChecksumRecordAt + kRecordLeadBytes, checksum);
}

int32_t ReadPayloadHeaderFrom(std::FILE* file, uint32_t payloadOffset, PayloadHeader* header) {
  *header = PayloadHeader{};
  // A bare program (offset 0) or a payload cut off whole: seeking past the end would succeed.
  if (payloadOffset == 0 || std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) <= static_cast<long>(payloadOffset)) {
    return kStatusBadOffset;
  }
  // The ftell check confirms the position was really reached, not just that the seek call returned
  // success.
  if (std::fseek(file, static_cast<long>(payloadOffset), SEEK_SET) != 0 ||
      std::ftell(file) != static_cast<long>(payloadOffset)) {
    return kStatusBadOffset;
  }
  uint8_t bytes[layout::kPayloadHeaderBytes];
  const size_t got = std::fread(bytes, 1, sizeof bytes, file);
  const int32_t result = ParsePayloadHeader(bytes, got, header);
  // Runs even after a read fault, so that the file is left at the stream start that the parsed
  // header implies.
  std::fseek(file, static_cast<long>(payloadOffset + header->streamAt), SEEK_SET);
  return result;
}

int32_t ReadPayloadHeader(std::FILE* file, uint32_t payloadOffset) {
  RestoreState& s = gState;
  PayloadHeader header;
  const int32_t result = ReadPayloadHeaderFrom(file, payloadOffset, &header);
  // Only a bad offset leaves gState as it was; a read fault still copies what was parsed, with
  // zeros where bytes were missing.
  if (result == kStatusBadOffset) return result;
  std::memcpy(s.payload.payloadGeometry, header.geometry, sizeof s.payload.payloadGeometry);
  std::memcpy(s.payload.bootParameters, s.payload.payloadGeometry, kBootParameterBytes);
  s.payload.imageBytes = 512u * TotalSectors(UnpackGeometry(s.payload.payloadGeometry));
  s.payload.payloadMagic = header.marker;
  s.payload.compressedRemaining = static_cast<int32_t>(header.compressedLength);
  s.payload.hasStoredChecksum = header.hasStoredChecksum ? 1 : 0;
  s.payload.storedChecksum = header.storedChecksum;
  return result;
}

}  // namespace keld
