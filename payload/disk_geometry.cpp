// DiskGeometry: unpacking, packing and the built-in table of diskette formats.
#include "payload/disk_geometry.h"

#include "payload/le_bytes.h"

namespace keld {

// Bytes 25 to 30 and 34 to 35 of the raw form are not read.
Geometry UnpackGeometry(const uint8_t raw[kDiskGeometryBytes]) {
  Geometry g;
  g.bytesPerSector = ReadLe16(raw + 0);
  g.sectorsPerCluster = raw[2];
  g.reservedSectors = ReadLe16(raw + 3);
  g.fatCount = raw[5];
  g.rootEntries = ReadLe16(raw + 6);
  g.totalSectors16 = ReadLe16(raw + 8);
  g.mediaDescriptor = raw[10];
  g.sectorsPerFat = ReadLe16(raw + 11);
  g.sectorsPerTrack = ReadLe16(raw + 13);
  g.heads = ReadLe16(raw + 15);
  g.hiddenSectors = ReadLe32(raw + 17);
  g.totalSectors32 = ReadLe32(raw + 21);
  g.cylinders = ReadLe16(raw + 31);
  g.deviceType = raw[33];
  return g;
}

// Zeroing first leaves the unwritten bytes 25 to 30 at 0. The 2 written at offset 34 is a value
// UnpackGeometry never reads back.
void PackGeometry(const Geometry& g, uint8_t raw[kDiskGeometryBytes]) {
  for (size_t i = 0; i < kDiskGeometryBytes; ++i) raw[i] = 0;
  WriteLe16(raw + 0, g.bytesPerSector);
  raw[2] = g.sectorsPerCluster;
  WriteLe16(raw + 3, g.reservedSectors);
  raw[5] = g.fatCount;
  WriteLe16(raw + 6, g.rootEntries);
  WriteLe16(raw + 8, g.totalSectors16);
  raw[10] = g.mediaDescriptor;
  WriteLe16(raw + 11, g.sectorsPerFat);
  WriteLe16(raw + 13, g.sectorsPerTrack);
  WriteLe16(raw + 15, g.heads);
  WriteLe32(raw + 17, g.hiddenSectors);
  WriteLe32(raw + 21, g.totalSectors32);
  WriteLe16(raw + 31, g.cylinders);
  raw[33] = g.deviceType;
  WriteLe16(raw + 34, 2);
}

// The 16-bit count wins when it is non-zero. The 1.44 MB row has 0x0B40, which is 2880 sectors.
uint32_t TotalSectors(const Geometry& g) {
  return g.totalSectors16 != 0 ? g.totalSectors16 : g.totalSectors32;
}

// Byte images of the rows, so that they stand in the program's data exactly as in a payload.
#define KELD_ROW(spc, root_lo, root_hi, tot_lo, tot_hi, media, fat, spt, cyl, dev)                 \
  {0x00, 0x02, spc, 0x01, 0x00, 0x02, root_lo, root_hi, tot_lo, tot_hi, media, fat, 0x00, spt, 0x00, \
   0x02, 0x00, 0,    0,    0,    0,    0,       0,       0,      0,      0,     0,   0,    0,   0, 0, \
   cyl,  0x00, dev,  0x02, 0x00}

// Every row means 512-byte sectors, 1 reserved sector, 2 FATs and 2 heads. For the 1.44 MB row, 80
// cylinders × 2 heads × 18 sectors gives 2880, its total.
const uint8_t kGeometryTable[kGeometryTableRows][kDiskGeometryBytes] = {
    KELD_ROW(2, 112, 0, 0x80, 0x02, 0xFF, 1, 8, 40, 0),   // 320 KB
    KELD_ROW(2, 112, 0, 0xD0, 0x02, 0xFD, 2, 9, 40, 0),   // 360 KB
    KELD_ROW(2, 224, 0, 0xA0, 0x05, 0xF9, 5, 9, 80, 2),   // 720 KB
    KELD_ROW(1, 224, 0, 0x60, 0x09, 0xF9, 7, 15, 80, 1),  // 1.2 MB
    KELD_ROW(1, 224, 0, 0x40, 0x0B, 0xF0, 9, 18, 80, 7),  // 1.44 MB
    KELD_ROW(2, 240, 0, 0x80, 0x16, 0xF0, 9, 36, 80, 9),  // 2.88 MB
};

#undef KELD_ROW

bool GeometryAssemblesIntoTracks(const Geometry& g) {
  // This is computed in 32 bits, so a large count cannot wrap before the 0xFFFF check. The 2.88 MB
  // row gives 512 × 36 = 18432.
  const uint32_t trackBytes = static_cast<uint32_t>(g.bytesPerSector) * g.sectorsPerTrack;
  // The track capacity is multiplied in 64 bits. The total must be non-zero and may be smaller
  // than the capacity, but never larger.
  return g.bytesPerSector != 0 && g.sectorsPerTrack != 0 && g.heads != 0 && g.cylinders != 0 && trackBytes <= 0xFFFF &&
         TotalSectors(g) != 0 && TotalSectors(g) <= static_cast<uint64_t>(g.cylinders) * g.heads * g.sectorsPerTrack;
}

}  // namespace keld
