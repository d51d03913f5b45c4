// The boot sectors of the 9x track writer: the neutral one written while the image goes on (with
// the start of an empty FAT behind it), and the check of the boot sector found on the diskette.
#include <cstring>

#include "core/restore_state.h"
#include "disk/win9x/win9x_disk_services.h"
#include "core/le_bytes.h"

namespace keld {
namespace win9x {

void BuildBootSector() {
  uint8_t* b = gState.drive.bootBuffer;
  const Geometry& g = gState.parser.geometry;
  std::memset(b, 0, 1024);
  b[0] = 0xEB;
  b[1] = 0x44;
  b[2] = 0x90;
  std::memcpy(b + 11, gState.payload.bootParameters, kBootParameterBytes);
  WriteLe16(b + 24, g.sectorsPerTrack);
  WriteLe16(b + 26, g.heads);
  WriteLe32(b + 28, g.hiddenSectors);
  WriteLe32(b + 32, g.totalSectors32);
  b[510] = 0x55;
  b[511] = 0xAA;
  // The first FAT: media byte F0 whatever the image's, so that the diskette reads as empty.
  b[512] = 0xF0;
  b[513] = 0xFF;
  b[514] = 0xFF;
}

uint32_t CheckBootSector() {
  const uint8_t* b = gState.drive.bootBuffer;
  if (ReadLe16(b + 510) != 0xAA55 || ReadLe16(b + 11) != 512) return 0;
  const uint32_t total16 = ReadLe16(b + 19);
  if (total16 == 0) return gState.drive.largeMedium ? ReadLe32(b + 32) : 0;
  const uint32_t perCylinder = uint32_t{ReadLe16(b + 24)} * ReadLe16(b + 26);
  // A boot sector without sectors per track or heads names no cylinder count at all.
  if (perCylinder == 0) return 0;
  const uint32_t cylinders = total16 / perCylinder;
  return (cylinders == 40 || cylinders == 80 || gState.drive.largeMedium) ? total16 : 0;
}

}  // namespace win9x
}  // namespace keld
