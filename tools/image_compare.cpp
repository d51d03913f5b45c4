// Comparing through the pack's own track reader: the same retries decide what is unreadable, and
// sectors it gives up on (filled, and listed) are reported as unreadable, not as different.
#include "tools/image_compare.h"

#include <algorithm>
#include <cstring>

#include "tools/medium_image.h"

namespace keldpack {

// ReadMediumImage calls the sink once per chunk read. The sink reads the same span of the image at
// `comparedBytes` and compares it sector by sector.
bool CompareWithImage(platform::Medium& medium, uint64_t sourceBytes, const keld::Geometry& g, uint64_t imageBytes,
                      const ImageBytes& image, Comparison* out, std::string* error) {
  *out = Comparison{};
  const uint32_t sectorBytes = g.bytesPerSector;
  // Each of these is a divisor in `position`, or bounds the track buffer.
  if (sectorBytes == 0 || g.sectorsPerTrack == 0 || g.heads == 0) {
    *error = "the image's geometry names no tracks to compare";
    return false;
  }
  // For example, with 18 sectors per track and 2 heads, index 40 is on track 2, which is cylinder
  // 1, head 0, sector 40 % 18 + 1 = 5.
  auto position = [&](uint64_t sectorIndex, Mismatch kind) {
    const uint64_t track = sectorIndex / g.sectorsPerTrack;
    return SectorMismatch{static_cast<uint32_t>(track / g.heads), static_cast<uint32_t>(track % g.heads),
                          static_cast<uint32_t>(sectorIndex % g.sectorsPerTrack + 1), kind};
  };
  platform::MediumGeometry layout;
  layout.cylinders = g.cylinders;
  layout.heads = g.heads;
  layout.sectorsPerTrack = g.sectorsPerTrack;
  layout.bytesPerSector = sectorBytes;
  // The shorter of the two sizes, rounded down to whole sectors. Only this much is read from the
  // medium.
  layout.bytes = std::min(sourceBytes, imageBytes) / sectorBytes * sectorBytes;

  std::vector<uint8_t> expected(size_t{g.sectorsPerTrack} * sectorBytes);
  std::vector<BadSector> bad;
  size_t badSeen = 0;
  std::string imageError;
  const TrackSink sink = [&](const uint8_t* data, size_t size) {
    if (!image(out->comparedBytes, expected.data(), size)) {
      imageError = "cannot read back the decoded image";
      return false;
    }
    const uint64_t firstSector = out->comparedBytes / sectorBytes;
    for (size_t s = 0; s * sectorBytes < size; ++s) {
      const SectorMismatch at = position(firstSector + s, Mismatch::kUnreadable);
      // Unreadable sectors are matched in order through `badSeen`. A matched sector is reported as
      // unreadable and is not compared, since its filled bytes would only show as different.
      if (badSeen < bad.size() && bad[badSeen].cylinder == at.cylinder && bad[badSeen].head == at.head &&
          bad[badSeen].sector == at.sector) {
        ++badSeen;
        out->mismatches.push_back(at);
      } else if (std::memcmp(data + s * sectorBytes, expected.data() + s * sectorBytes, sectorBytes) != 0) {
        out->mismatches.push_back(position(firstSector + s, Mismatch::kDiffers));
      }
    }
    // This also advances the image offset used for the next chunk.
    out->comparedBytes += size;
    return true;
  };
  // With nothing to read the medium is not touched, and every sector of the image is reported
  // below as missing.
  if (layout.bytes > 0 && !ReadMediumImage(medium, layout, true, sink, &bad, error)) {
    // A failed image read stopped the sink, so its reason replaces the reader's.
    if (!imageError.empty()) *error = imageError;
    return false;
  }
  // Image sectors past what the medium gave are missing. For example, a 720 KB medium against a
  // 1.44 MB image leaves sectors 1440 to 2879 missing.
  for (uint64_t s = out->comparedBytes / sectorBytes; s < imageBytes / sectorBytes; ++s) {
    out->mismatches.push_back(position(s, Mismatch::kMissing));
  }
  return true;
}

}  // namespace keldpack
