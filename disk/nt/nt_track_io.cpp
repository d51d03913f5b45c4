// One track to or from the raw volume, a write confirmed by reading it back.
#include <cstring>

#include "disk/nt/nt_disk_services.h"
#include "core/restore_state.h"

namespace keld {
namespace nt {

int32_t NtTrackIo(platform::Volume* volume, uint8_t* buffer, uint16_t head, uint16_t cylinder,
                  uint16_t sectorCount, uint16_t sectorSize, int direction) {
  if (volume == nullptr || buffer == nullptr) return -1;
  const Geometry& g = gState.parser.geometry;
  const uint32_t length = uint32_t{sectorCount} * sectorSize;
  const uint64_t position =
      uint64_t{sectorSize} * g.sectorsPerTrack * (uint64_t{cylinder} * g.heads + head);
  uint32_t transferred = 0;
  if (direction == kTrackRead) {
    return volume->ReadAt(position, buffer, length, &transferred) && transferred == length ? 0 : -1;
  }
  if (!volume->WriteAt(position, buffer, length, &transferred) || transferred != length) return -1;
  // The write counts only when the medium gives back what was written: a diskette that took the
  // bytes but holds something else must not be reported as good.
  if (gState.parser.verifyBuffer == nullptr || length > gState.parser.trackBytes) return -1;
  if (!volume->ReadAt(position, gState.parser.verifyBuffer, length, &transferred) || transferred != length)
    return -1;
  return std::memcmp(gState.parser.verifyBuffer, buffer, length) == 0 ? 0 : -1;
}

}  // namespace nt
}  // namespace keld
