// Image geometry detection. A boot sector is trusted only when every field the restorer relies on
// agrees with the image; anything doubtful falls back to the built-in formats, which cover every
// diskette size, so only large media depend on the boot sector. A diskette's cylinders, heads and
// sectors per track always come from its size.
#include "payload/image_geometry.h"

#include <iterator>

#include "core/boot_sector_format.h"
#include "core/le_bytes.h"
#include "platform/media/diskette_formats.h"

namespace keld {

namespace {

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint64_t TableRowBytes(size_t row) {
  const Geometry g = UnpackGeometry(kGeometryTable[row]);
  return uint64_t{TotalSectors(g)} * g.bytesPerSector;
}

// The parameter block DOS gives the diskettes that the built-in table leaves out, for an image
// whose own boot sector cannot be trusted.
struct ExtraFormat {
  uint32_t kilobytes;
  uint8_t sectorsPerCluster;
  uint16_t rootEntries;
  uint8_t mediaDescriptor;
  uint16_t sectorsPerFat;
};
constexpr ExtraFormat kExtraFormats[] = {{160, 1, 64, 0xFE, 1}, {180, 1, 64, 0xFC, 2}, {1680, 4, 16, 0xF0, 3}};

// As diskettes are sold: 1440 KB is "1.44 MB", 1200 KB "1.2 MB".
std::string SizeName(const platform::DisketteFormat& f) {
  const uint64_t kb = f.Bytes() / 1024;
  if (kb < 1000) return std::to_string(kb) + " KB";
  std::string hundredths = std::to_string(kb % 1000 / 10 + 100).substr(1);
  if (hundredths.back() == '0') hundredths.pop_back();
  return std::to_string(kb / 1000) + "." + hundredths + " MB";
}

Geometry FormatGeometry(const platform::DisketteFormat& f) {
  if (f.geometryRow >= 0) return UnpackGeometry(kGeometryTable[f.geometryRow]);
  Geometry g;
  g.bytesPerSector = 512;
  g.reservedSectors = 1;
  g.fatCount = 2;
  g.totalSectors16 = static_cast<uint16_t>(f.Bytes() / 512);
  for (const ExtraFormat& e : kExtraFormats) {
    if (uint64_t{e.kilobytes} * 1024 != f.Bytes()) continue;
    g.sectorsPerCluster = e.sectorsPerCluster;
    g.rootEntries = e.rootEntries;
    g.mediaDescriptor = e.mediaDescriptor;
    g.sectorsPerFat = e.sectorsPerFat;
  }
  return g;
}

// A drive reads and writes a diskette of each size in one shape only, whatever a boot sector says
// (mkfs.fat -C gives small images 16 sectors per track, which no drive formats).
void TakeDriveShape(const platform::DisketteFormat& f, Geometry* g) {
  g->sectorsPerTrack = static_cast<uint16_t>(f.sectorsPerTrack);
  g->heads = static_cast<uint16_t>(f.heads);
  g->cylinders = static_cast<uint16_t>(f.cylinders);
  g->deviceType = f.geometryRow >= 0 ? UnpackGeometry(kGeometryTable[f.geometryRow]).deviceType
                                     : static_cast<uint8_t>(f.cylinders == 40 ? 0 : 7);
}

}  // namespace

std::string BootSectorProblem(const uint8_t* b, size_t size, uint64_t imageBytes) {
  if (size < kBootSectorBytes) return "the image is shorter than one sector";
  if (b[boot::kSignatureAt] != boot::kSignatureFirst || b[boot::kSignatureAt + 1] != boot::kSignatureSecond) {
    return "the boot sector has no 55 AA signature";
  }
  // A FAT boot sector starts with a jump over its parameter block.
  const uint8_t jump = b[boot::kJumpAt];
  if (!(jump == boot::kShortJump && b[boot::kNopAt] == boot::kNop) && jump != boot::kNearJump) {
    return "the boot sector does not start with a jump";
  }
  const Geometry g = UnpackGeometry(b + boot::kParametersAt);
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
  Geometry g = UnpackGeometry(b + boot::kParametersAt);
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

std::string DisketteSizeList() {
  std::string list;
  for (const platform::DisketteFormat& f : platform::kDisketteFormats) {
    list += (list.empty() ? "" : ", ") + SizeName(f);
  }
  return list;
}

uint64_t DisketteBytesOfKilobytes(uint32_t kilobytes) {
  const uint64_t bytes = uint64_t{kilobytes} * 1024;
  return platform::FindDisketteFormatOfSize(bytes) != nullptr ? bytes : 0;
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
  if (const platform::DisketteFormat* f = platform::FindDisketteFormatOfSize(imageBytes)) {
    if (problem.empty()) {
      out->geometry = GeometryFromBootSector(bootSector);
      out->source = "boot sector";
      if (out->geometry.sectorsPerTrack != f->sectorsPerTrack || out->geometry.heads != f->heads) {
        out->source += ", in the shape of the " + SizeName(*f) + " format";
      }
    } else {
      out->geometry = FormatGeometry(*f);
      out->source = "built-in " + SizeName(*f) + " format";
    }
    TakeDriveShape(*f, &out->geometry);
    return true;
  }
  const platform::DisketteFormat& largest = platform::kDisketteFormats[std::size(platform::kDisketteFormats) - 1];
  if (imageBytes > largest.Bytes()) {
    if (problem.empty()) {
      out->geometry = GeometryFromBootSector(bootSector);
      out->source = "boot sector";
      return true;
    }
    *error = "an image of " + std::to_string(imageBytes) +
             " bytes is a large removable medium and needs a valid FAT boot sector, but " + problem;
    return false;
  }
  // Smaller than the largest diskette but of no diskette's size. A sound boot sector that gives
  // exactly this many sectors, in the track layout of a drive, is a small volume of its own (a
  // boot sector alone, say) and goes onto the front of such a diskette; anything else, a cut
  // diskette image above all, no drive holds as it is.
  if (problem.empty()) {
    const Geometry g = GeometryFromBootSector(bootSector);
    for (const platform::DisketteFormat& f : platform::kDisketteFormats) {
      if (f.sectorsPerTrack == g.sectorsPerTrack && f.heads == g.heads) {
        out->geometry = g;
        out->source = "boot sector, a volume smaller than a diskette";
        return true;
      }
    }
  }
  *error = "an image of " + std::to_string(imageBytes) + " bytes fits no diskette; the sizes are " +
           DisketteSizeList();
  for (const platform::DisketteFormat& f : platform::kDisketteFormats) {
    if (f.Bytes() > imageBytes) {
      *error += "; --pad-to " + std::to_string(f.Bytes() / 1024) + " fills it up to " + SizeName(f) +
                " with F6h";
      break;
    }
  }
  return false;
}

}  // namespace keld
