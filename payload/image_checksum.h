// The image checksum: the standard CRC-32 over every restored image byte, track by track.
#pragma once

#include <cstdint>

namespace keld {

// Sets runningChecksum to 0 for a new image.
void ResetChecksum();
// The running value carried over `count` bytes; a count of 0 or less returns it unchanged.
uint32_t UpdateChecksum(uint32_t running, const uint8_t* bytes, int32_t count);

}  // namespace keld
