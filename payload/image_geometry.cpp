// Image geometry detection. A boot sector is trusted only when every field the restorer relies on
// agrees with the image; anything doubtful falls back to the built-in formats, which cover every
// standard diskette size, so only unusual or large images depend on the boot sector.
#include "payload/image_geometry.h"

#include "payload/le_bytes.h"

namespace keld {

namespace {

constexpr size_t kBpbStart = 11;
const char* const kTableNames[kGeometryTableRows] = {"320 KB", "360 KB", "720 KB",
                                                     "1.2 MB", "1.44 MB", "2.88 MB"};

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t TableRowBytes(size_t row) {
  const Geometry g = UnpackGeometry(kGeometryTable[row]);
  return uint64_t{TotalSectors(g)} * g.bytesPerSector;
}

}  // namespace

std::string BootSectorProblem(const uint8_t* b, size_t size, uint64_t imageBytes) {
  if (size < kBootSectorBytes) return "the image is shorter than one sector";
  if (b[510] != 0x55 || b[511] != 0xAA) return "the boot sector has no 55 AA signature";
  // A FAT boot sector starts with a jump over its parameter block.
  if (!(b[0] == 0xEB && b[2] == 0x90) && b[0] != 0xE9) return "the boot sector does not start with a jump";
  const Geometry g = UnpackGeometry(b + kBpbStart);
  if (g.bytesPerSector != 512) {
    return "the boot sector gives " + std::to_string(g.bytesPerSector) + " bytes per sector, not 512";
  }
  if (!IsPowerOfTwo(g.sectorsPerCluster)) return "the boot sector's sectors per cluster is not a power of two";
  if (g.reservedSectors == 0) return "the boot sector gives no reserved sectors";
  if (g.fatCount == 0) return "the boot sector gives no FAT";
  if (g.mediaDescriptor != 0xF0 && g.mediaDescriptor < 0xF8) return "the boot sector's media descriptor is invalid";
  // 63 sectors and 255 heads are the largest a track address can name; they also keep one track
  // within the restorer's 16-bit track size.
  if (g.sectorsPerTrack == 0 || g.sectorsPerTrack > 63) return "the boot sector's sectors per track is not 1 to 63";
  if (g.heads == 0 || g.heads > 255) return "the boot sector's head count is not 1 to 255";
  const uint64_t total = TotalSectors(g);
  if (total * 512 != imageBytes) {
    return "the boot sector gives " + std::to_string(total) + " sectors, the image holds " +
           std::to_string(imageBytes / 512) + (imageBytes % 512 ? " and a part" : "");
  }
  const uint64_t perCylinder = uint64_t{g.sectorsPerTrack} * g.heads;
  if ((total + perCylinder - 1) / perCylinder > 0xFFFF) return "the boot sector's geometry needs more than 65535 cylinders";
  return {};
}

Geometry GeometryFromBootSector(const uint8_t* b) {
  Geometry g = UnpackGeometry(b + kBpbStart);
  const uint64_t perCylinder = uint64_t{g.sectorsPerTrack} * g.heads;
  g.cylinders = static_cast<uint16_t>((TotalSectors(g) + perCylinder - 1) / perCylinder);
  // The drive type of the matching built-in format; 7 ("other") for anything else.
  g.deviceType = 7;
  for (size_t row = 0; row < kGeometryTableRows; ++row) {
    const Geometry t = UnpackGeometry(kGeometryTable[row]);
    if (t.sectorsPerTrack == g.sectorsPerTrack && t.heads == g.heads && t.cylinders == g.cylinders) {
      g.deviceType = t.deviceType;
    }
  }
  return g;
}

int GeometryTableRowForSize(uint64_t imageBytes) {
  for (size_t row = 0; row < kGeometryTableRows; ++row) {
    if (TableRowBytes(row) == imageBytes) return static_cast<int>(row);
  }
  return -1;
}

bool DetectImageGeometry(const uint8_t* bootSector, size_t size, uint64_t imageBytes, ImageGeometry* out,
                         std::string* error) {
  if (imageBytes == 0) {
    *error = "the image is empty";
    return false;
  }
  if (imageBytes > kMaximumImageBytes) {
    *error = "the image holds " + std::to_string(imageBytes) + " bytes; at most " +
             std::to_string(kMaximumImageBytes) + " can be restored";
    return false;
  }
  const std::string problem = BootSectorProblem(bootSector, size, imageBytes);
  if (problem.empty()) {
    out->geometry = GeometryFromBootSector(bootSector);
    out->source = "boot sector";
    return true;
  }
  const int row = GeometryTableRowForSize(imageBytes);
  if (row >= 0) {
    out->geometry = UnpackGeometry(kGeometryTable[row]);
    out->source = std::string("built-in ") + kTableNames[row] + " format";
    return true;
  }
  if (imageBytes > TableRowBytes(kGeometryTableRows - 1)) {
    *error = "an image of " + std::to_string(imageBytes) +
             " bytes is a large removable medium and needs a valid FAT boot sector, but " + problem;
  } else {
    *error = "an image of " + std::to_string(imageBytes) +
             " bytes matches no diskette format (320 KB, 360 KB, 720 KB, 1.2 MB, 1.44 MB, 2.88 MB), and " +
             problem;
  }
  return false;
}

}  // namespace keld
