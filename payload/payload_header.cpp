// The payload header as the restore job reads it.
#include "payload/payload_header.h"

#include <cstring>

#include "payload/le_bytes.h"
#include "core/restore_state.h"
#include "core/status_codes.h"

namespace keld {

int32_t ReadPayloadHeader(std::FILE* file, uint32_t payloadOffset) {
  RestoreState& s = gState;
  // A bare program (offset 0) or a payload cut off whole: seeking past the end would succeed.
  if (payloadOffset == 0 || std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) <= static_cast<long>(payloadOffset)) {
    return kStatusBadOffset;
  }
  if (std::fseek(file, static_cast<long>(payloadOffset), SEEK_SET) != 0 ||
      std::ftell(file) != static_cast<long>(payloadOffset)) {
    return kStatusBadOffset;
  }
  int32_t result = kStatusOk;
  // A file that ends inside the geometry is caught by the next read; what was not read stays zero.
  std::memset(s.payloadGeometry, 0, sizeof s.payloadGeometry);
  const size_t geometryRead = std::fread(s.payloadGeometry, 1, kDiskGeometryBytes, file);
  if (geometryRead != kDiskGeometryBytes) result = kStatusReadFault;
  std::memcpy(s.bootParameters, s.payloadGeometry, kBootParameterBytes);
  s.imageBytes = 512u * TotalSectors(UnpackGeometry(s.payloadGeometry));

  uint8_t field[9] = {};
  if (std::fread(field, 1, 2, file) != 2) result = kStatusReadFault;
  s.payloadMagic = ReadLe16(field);
  std::memset(field, 0, sizeof field);
  if (std::fread(field, 1, 4, file) != 4) result = kStatusReadFault;
  s.compressedRemaining = static_cast<int32_t>(ReadLe32(field));

  s.hasStoredChecksum = 0;
  s.storedChecksum = 0;
  if (s.payloadMagic == kChecksumMarker) {
    std::memset(field, 0, sizeof field);
    const size_t got = std::fread(field, 1, 9, file);
    if (got != 9) {
      result = kStatusReadFault;
    } else if (field[0] == kHeaderChecksumTag && ReadLe32(field + 1) == 4) {
      s.storedChecksum = ReadLe32(field + 5);
      s.hasStoredChecksum = 1;
    } else {
      // Not a checksum record: those bytes are the start of the compressed stream.
      std::fseek(file, -9, SEEK_CUR);
    }
  }
  return result;
}

}  // namespace keld
