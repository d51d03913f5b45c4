// keldpack compare's core: a medium read in the image's track layout, sector by sector against the
// image, with unreadable sectors, a shorter and a longer medium, and a medium taken out.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "platform/os/error_map.h"
#include "tools/image_compare.h"

namespace keldpack {
namespace {

// A medium that holds given bytes; chosen sectors never read, and it can leave the drive.
class BytesMedium : public platform::Medium {
 public:
  explicit BytesMedium(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  // Sector numbers counted in 512-byte units from the start; a read that touches any of them fails
  // with kErrorCrc.
  std::set<uint64_t> unreadable;  // sector numbers
  // When set, Present reports false and every read fails with kErrorNotReady before any sector is
  // checked.
  bool removed = false;

  bool Claim() override { return true; }
  void Unclaim() override {}
  bool Sense(platform::MediumGeometry*) override { return false; }
  bool DriveFormat(platform::MediumGeometry*) override { return false; }
  bool Length(uint64_t* bytes) override {
    *bytes = bytes_.size();
    return true;
  }
  bool Present() override { return !removed; }
  bool Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (removed) {
      platform::SetLastError(platform::kErrorNotReady);
      return false;
    }
    // Covers each sector the range touches, with the end rounded up: a read of 512 bytes at offset
    // 1024 checks sector 2 only, and one of 4608 bytes at 0 checks sectors 0 to 8.
    for (uint64_t s = offset / 512; s < (offset + length + 511) / 512; ++s) {
      if (unreadable.count(s) != 0) {
        platform::SetLastError(platform::kErrorCrc);
        return false;
      }
    }
    // A read past the held bytes fails with nothing transferred and no error code set here; a
    // shorter medium ends its reads this way.
    if (offset + length > bytes_.size()) return false;
    std::memcpy(buffer, &bytes_[offset], length);
    *transferred = length;
    return true;
  }
  bool Write(uint64_t, const void*, uint32_t, uint32_t*) override { return false; }
  bool FormatTrack(const platform::TrackLayout&) override { return false; }
  bool Flush() override { return true; }

 private:
  std::vector<uint8_t> bytes_;
};

// A 360 KB layout: 40 cylinders, 2 heads, 9 sectors.
keld::Geometry Layout360() {
  keld::Geometry g;
  g.bytesPerSector = 512;
  g.sectorsPerTrack = 9;
  g.heads = 2;
  g.cylinders = 40;
  return g;
}

std::vector<uint8_t> Pattern(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  // Since i * 7 modulo 256 repeats every 256 bytes, the i / 512 term is what makes sectors differ:
  // byte 0 is 0, and byte 512 is (3584 + 1) mod 256 = 1.
  for (size_t i = 0; i < bytes; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 512);
  return v;
}

TEST(CompareWithImage, NamesEachSectorThatDiffersCannotBeReadOrIsMissing) {
  const size_t imageBytes = 40 * 2 * 9 * 512;
  const std::vector<uint8_t> image = Pattern(imageBytes);
  // Serves image bytes straight from the vector and always reports success.
  const ImageBytes read = [&](uint64_t offset, uint8_t* buffer, size_t length) {
    std::memcpy(buffer, &image[offset], length);
    return true;
  };
  using M = SectorMismatch;
  constexpr Mismatch kD = Mismatch::kDiffers, kU = Mismatch::kUnreadable, kM = Mismatch::kMissing;
  const struct {
    const char* name;
    size_t mediumBytes;
    std::vector<size_t> changedSectors;
    std::set<uint64_t> unreadable;
    // Only whole sectors count: the medium 4608 + 256 bytes short holds 710.5 sectors, so 710 are
    // compared and sectors 710 to 719 are missing.
    uint64_t compared;
    // Cylinder, head, 1-based sector and kind; for sector s the track is s / 9, the cylinder track
    // / 2, the head track % 2 and the sector s % 9 + 1, so sector 31 is {1, 1, 5} and sector 20 is
    // {1, 0, 3}.
    std::vector<M> want;
  } cases[] = {
      {"equal", imageBytes, {}, {}, imageBytes, {}},
      {"changed sectors, the last one too", imageBytes, {0, 9 * 3 + 4, 719}, {}, imageBytes,
       {{0, 0, 1, kD}, {1, 1, 5, kD}, {39, 1, 9, kD}}},
      {"an unreadable sector is not a difference", imageBytes, {}, {20}, imageBytes, {{1, 0, 3, kU}}},
      {"shorter by a track and a half sector", imageBytes - 9 * 512 - 256, {}, {}, imageBytes - 10 * 512,
       {{39, 0, 9, kM}, {39, 1, 1, kM}, {39, 1, 2, kM}, {39, 1, 3, kM}, {39, 1, 4, kM}, {39, 1, 5, kM},
        {39, 1, 6, kM}, {39, 1, 7, kM}, {39, 1, 8, kM}, {39, 1, 9, kM}}},
      {"longer: only the image's extent", imageBytes + 4096, {}, {}, imageBytes, {}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = Pattern(c.mediumBytes);
    // Flips one bit of byte 100 in each listed sector, so that sector differs from the image in
    // that byte alone.
    for (size_t s : c.changedSectors) bytes[s * 512 + 100] ^= 0x01;
    BytesMedium medium(bytes);
    medium.unreadable = c.unreadable;
    Comparison result;
    std::string error;
    // True in every case: differences, unreadable and missing sectors go into result, and a longer
    // medium is compared over the image's extent only.
    ASSERT_TRUE(CompareWithImage(medium, c.mediumBytes, Layout360(), imageBytes, read, &result, &error))
        << c.name << ": " << error;
    EXPECT_EQ(result.comparedBytes, c.compared) << c.name;
    // Compared as a vector, so order matters: the expected entries run in sector order.
    EXPECT_EQ(result.mismatches, c.want) << c.name;
  }
}

TEST(CompareWithImage, AMediumTakenOutFailsTheComparison) {
  const std::vector<uint8_t> image = Pattern(40 * 2 * 9 * 512);
  BytesMedium medium(image);
  // With the medium out, the comparison is expected to fail as a whole, its error saying the
  // medium left the drive.
  medium.removed = true;
  Comparison result;
  std::string error;
  const ImageBytes read = [&](uint64_t offset, uint8_t* buffer, size_t length) {
    std::memcpy(buffer, &image[offset], length);
    return true;
  };
  EXPECT_FALSE(CompareWithImage(medium, image.size(), Layout360(), image.size(), read, &result, &error));
  EXPECT_NE(error.find("left the drive"), std::string::npos) << error;
}

}  // namespace
}  // namespace keldpack
