// The boot sectors of the 9x track writer: the neutral one written while the image goes on (with
// the start of an empty FAT behind it), and the check of the boot sector found on the diskette.
#include <cstring>

#include "core/boot_sector_format.h"
#include "core/restore_state.h"
#include "disk/win9x/win9x_disk_services.h"
#include "core/le_bytes.h"

namespace keld {
namespace win9x {

namespace {

// Nothing boots from the neutral sector: the jump only has to be one, as FAT readers ask.
constexpr uint8_t kJumpDistance = 0x44;

}  // namespace

void BuildBootSector() {
  uint8_t* b = gState.drive.bootBuffer;
  const Geometry& g = gState.parser.geometry;
  std::memset(b, 0, kBootBufferBytes);
  b[boot::kJumpAt] = boot::kShortJump;
  b[boot::kJumpAt + 1] = kJumpDistance;
  b[boot::kNopAt] = boot::kNop;
  std::memcpy(b + boot::kParametersAt, gState.payload.bootParameters, kBootParameterBytes);
  WriteLe16(b + boot::kSectorsPerTrackAt, g.sectorsPerTrack);
  WriteLe16(b + boot::kHeadsAt, g.heads);
  WriteLe32(b + boot::kHiddenSectorsAt, g.hiddenSectors);
  WriteLe32(b + boot::kTotalSectors32At, g.totalSectors32);
  WriteLe16(b + boot::kSignatureAt, boot::kSignature);
  // The first FAT: media byte F0 whatever the image's, so that the diskette reads as empty.
  uint8_t* fat = b + boot::kSectorBytes;
  fat[0] = 0xF0;
  fat[1] = 0xFF;
  fat[2] = 0xFF;
}

uint32_t CheckBootSector() {
  const uint8_t* b = gState.drive.bootBuffer;
  if (ReadLe16(b + boot::kSignatureAt) != boot::kSignature) return 0;
  if (ReadLe16(b + boot::kBytesPerSectorAt) != boot::kSectorBytes) return 0;
  const uint32_t total16 = ReadLe16(b + boot::kTotalSectors16At);
  if (total16 == 0) return gState.drive.largeMedium ? ReadLe32(b + boot::kTotalSectors32At) : 0;
  const uint32_t perCylinder = uint32_t{ReadLe16(b + boot::kSectorsPerTrackAt)} * ReadLe16(b + boot::kHeadsAt);
  // A boot sector without sectors per track or heads names no cylinder count at all.
  if (perCylinder == 0) return 0;
  const uint32_t cylinders = total16 / perCylinder;
  return (cylinders == 40 || cylinders == 80 || gState.drive.largeMedium) ? total16 : 0;
}

}  // namespace win9x
}  // namespace keld
