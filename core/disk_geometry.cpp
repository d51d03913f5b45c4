// DiskGeometry: unpacking, packing and the built-in table of diskette formats.
#include "core/disk_geometry.h"

#include "core/le_bytes.h"
#include "platform/media/diskette_formats.h"

namespace keld {

// Offsets 0 to 30 of the record are the boot sector's parameter block moved down by 11 bytes
// (bytes per sector at 0 here, at 11 in the sector); cylinders sit at 31 and the device type at
// 33.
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

void PackGeometry(const Geometry& g, uint8_t raw[kDiskGeometryBytes]) {
  // Clearing the record first leaves bytes 25 to 30 and anything not written below at 0.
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
  // Bytes 34 and 35 always get 2, as the built-in rows do; UnpackGeometry never reads them back.
  WriteLe16(raw + 34, 2);
}

uint32_t TotalSectors(const Geometry& g) {
  return g.totalSectors16 != 0 ? g.totalSectors16 : g.totalSectors32;
}

namespace {

struct GeometryRows {
  uint8_t rows[kGeometryTableRows][kDiskGeometryBytes];
};

// Byte images of the rows, built from the table of diskette formats, so that they stand in the
// program's data exactly as in a payload.
constexpr GeometryRows BuildGeometryRows() {
  GeometryRows t{};
  // Formats with a negative geometryRow have no row; a row that no format names stays all zero.
  for (const platform::DisketteFormat& f : platform::kDisketteFormats) {
    if (f.geometryRow < 0) continue;
    uint8_t* r = t.rows[f.geometryRow];
    // For 80 cylinders, 2 heads and 18 sectors this is 2880, stored as 40 0B in the 16-bit count;
    // totalSectors32 stays 0.
    const uint32_t total = f.cylinders * f.heads * f.sectorsPerTrack;
    // With byte 0 left at 0, this makes bytes per sector 0x0200, which is 512.
    r[1] = 0x02;  // 512 bytes per sector
    r[2] = f.sectorsPerCluster;
    r[3] = 1;     // one reserved sector
    r[5] = 2;     // two FATs
    r[6] = static_cast<uint8_t>(f.rootEntries);
    r[7] = static_cast<uint8_t>(f.rootEntries >> 8);
    r[8] = static_cast<uint8_t>(total);
    r[9] = static_cast<uint8_t>(total >> 8);
    r[10] = f.mediaDescriptor;
    // Only the low byte is written here, so these four values must stay below 256.
    r[11] = static_cast<uint8_t>(f.sectorsPerFat);
    r[13] = static_cast<uint8_t>(f.sectorsPerTrack);
    r[15] = static_cast<uint8_t>(f.heads);
    r[31] = static_cast<uint8_t>(f.cylinders);
    r[33] = f.deviceType;
    r[34] = 0x02;
  }
  return t;
}

constexpr GeometryRows kRows = BuildGeometryRows();

}  // namespace

const uint8_t (&kGeometryTable)[kGeometryTableRows][kDiskGeometryBytes] = kRows.rows;

bool GeometryAssemblesIntoTracks(const Geometry& g) {
  // Computed in 32 bits, so 512 times 128 gives 65536 and is refused instead of wrapping to 0; 512
  // times 18 gives 9216 and passes.
  const uint32_t trackBytes = static_cast<uint32_t>(g.bytesPerSector) * g.sectorsPerTrack;
  // The product is formed in 64 bits: with 80, 2 and 18 a total of 2880 passes and 2881 fails.
  return g.bytesPerSector != 0 && g.sectorsPerTrack != 0 && g.heads != 0 && g.cylinders != 0 && trackBytes <= 0xFFFF &&
         TotalSectors(g) != 0 && TotalSectors(g) <= static_cast<uint64_t>(g.cylinders) * g.heads * g.sectorsPerTrack;
}

}  // namespace keld
