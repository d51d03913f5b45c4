// Choosing the DiskGeometry of a raw image: its own boot parameter block, or a built-in format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "payload/disk_geometry.h"

namespace keld {

constexpr size_t kBootSectorBytes = 512;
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

// The geometry for an image: the boot sector when its parameter block is sound, else the
// built-in format of that size. False with a reason when neither fits.
bool DetectImageGeometry(const uint8_t* bootSector, size_t size, uint64_t imageBytes, ImageGeometry* out,
                         std::string* error);

}  // namespace keld
