// Choosing the DiskGeometry of a raw image: its own boot parameter block, or a built-in format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/boot_sector_format.h"
#include "core/disk_geometry.h"

namespace keld {

constexpr size_t kBootSectorBytes = boot::kSectorBytes;
// Largest image whose byte count still fits the restorer's 32-bit image size.
constexpr uint64_t kMaximumImageBytes = 0xFFFFFE00u;

// Why the boot sector's parameter block cannot describe an image of `imageBytes` bytes, or an
// empty text when it can. `bootSector` holds the image's first min(size, 512) bytes.
std::string BootSectorProblem(const uint8_t* bootSector, size_t size, uint64_t imageBytes);

// The geometry of the boot sector's parameter block; cylinders are rounded up so that a last
// partial cylinder is covered. Only meaningful when BootSectorProblem found nothing.
Geometry GeometryFromBootSector(const uint8_t* bootSector);

// The row of the built-in table (0 to 5) whose image has `imageBytes` bytes, or -1.
int GeometryTableRowForSize(uint64_t imageBytes);

struct ImageGeometry {
  Geometry geometry;
  std::string source;  // where it came from, for the user: "boot sector" or "built-in 1.44 MB format"
};

// The diskette sizes, smallest first, as the user reads them ("160 KB, 180 KB, ... 2.88 MB").
std::string DisketteSizeList();
// The bytes of the diskette of `kilobytes` KB as the sizes are named (1440 for 1.44 MB), or 0.
uint64_t DisketteBytesOfKilobytes(uint32_t kilobytes);

// The geometry for an image. An image of a diskette's size gets that diskette's cylinders, heads
// and sectors per track, with the boot sector's other parameters when it is sound; a larger one
// needs a sound boot sector. False with a reason (the sizes that exist) otherwise.
bool DetectImageGeometry(const uint8_t* bootSector, size_t size, uint64_t imageBytes, ImageGeometry* out,
                         std::string* error);

}  // namespace keld
