// A medium compared sector by sector with an image, in the image's track layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/disk_geometry.h"
#include "platform/media/media.h"

namespace keldpack {

enum class Mismatch { kDiffers, kUnreadable, kMissing };

struct SectorMismatch {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;  // counted from 1, as on the diskette
  Mismatch kind = Mismatch::kDiffers;
  bool operator==(const SectorMismatch&) const = default;
};

struct Comparison {
  uint64_t comparedBytes = 0;  // of the image, read from the medium
  std::vector<SectorMismatch> mismatches;
};

// `length` bytes of the image at `offset`; false when they cannot be read.
using ImageBytes = std::function<bool(uint64_t offset, uint8_t* buffer, size_t length)>;

// Reads the first `sourceBytes` of `medium` (at most the image's `imageBytes`) track by track in the
// layout of `g`, with the retries of a pack, and compares each sector with the image. An unreadable
// sector and, of a shorter medium, each sector it lacks count as mismatches. False with the reason
// only when the reading as a whole fails (no medium, the medium taken out).
bool CompareWithImage(platform::Medium& medium, uint64_t sourceBytes, const keld::Geometry& g, uint64_t imageBytes,
                      const ImageBytes& image, Comparison* out, std::string* error);

}  // namespace keldpack
