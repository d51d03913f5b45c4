// The 36-byte diskette description carried in the payload header, and the built-in formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keld {

constexpr size_t kDiskGeometryBytes = 36;
constexpr size_t kBootParameterBytes = 25;

// The values of a DiskGeometry record, unpacked from its little-endian bytes.
struct Geometry {
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;
  uint8_t fatCount = 0;
  uint16_t rootEntries = 0;
  uint16_t totalSectors16 = 0;
  uint8_t mediaDescriptor = 0;
  uint16_t sectorsPerFat = 0;
  uint16_t sectorsPerTrack = 0;
  uint16_t heads = 0;
  uint32_t hiddenSectors = 0;
  uint32_t totalSectors32 = 0;
  uint16_t cylinders = 0;
  uint8_t deviceType = 0;
};

Geometry UnpackGeometry(const uint8_t raw[kDiskGeometryBytes]);
void PackGeometry(const Geometry& g, uint8_t raw[kDiskGeometryBytes]);

// totalSectors16, or totalSectors32 when the 16-bit count is 0.
uint32_t TotalSectors(const Geometry& g);

// Whether the image can be assembled track by track: a sector, a head and a cylinder at least, a
// track within the 16-bit track size, and no more sectors than the cylinders hold.
bool GeometryAssemblesIntoTracks(const Geometry& g);

// Above this many bytes an image is a large removable medium, not a diskette.
constexpr uint64_t kLargeMediumBytes = 7000000;
constexpr int32_t kLargeMediumFlag = 999;

// The six diskette formats from 320 KB to 2.88 MB, in the order of the table (row 1 first).
constexpr size_t kGeometryTableRows = 6;
extern const uint8_t (&kGeometryTable)[kGeometryTableRows][kDiskGeometryBytes];

}  // namespace keld
