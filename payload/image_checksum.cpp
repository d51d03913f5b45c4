// The image checksum on zlib's crc32, which computes the same reflected CRC-32 (0xEDB88320).
#include "payload/image_checksum.h"

#include <zlib.h>

#include "core/restore_state.h"

namespace keld {

void ResetChecksum() { gState.payload.runningChecksum = 0; }

uint32_t UpdateChecksum(uint32_t running, const uint8_t* bytes, int32_t count) {
  if (count <= 0) return running;
  return static_cast<uint32_t>(crc32(running, bytes, static_cast<uInt>(count)));
}

}  // namespace keld
