// keldpack's own pieces: reading a diskette from its drive track by track (retries, bad sectors)
// and the conversion of texts between UTF-8 files and the payload's code page 437.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/os/error_map.h"
#include "tools/medium_image.h"
#include "tools/text_conversion.h"

namespace keldpack {
namespace {

// A diskette whose sectors hold their own number; chosen reads fail.
class FakeDiskette : public platform::Medium {
 public:
  explicit FakeDiskette(const platform::MediumGeometry& g) : g_(g) {}
  // A positive count goes down by one at each failing read; -1 never reaches zero, so that sector
  // always fails; 0 reads normally.
  std::map<uint64_t, int> failuresLeft;  // by sector: reads that still fail (-1: always)
  bool removed = false;
  // Counts every call, failing ones too.
  int reads = 0;

  bool Claim() override { return true; }
  void Unclaim() override {}
  bool Sense(platform::MediumGeometry* g) override {
    *g = g_;
    return true;
  }
  bool Length(uint64_t* bytes) override {
    *bytes = g_.bytes;
    return true;
  }
  bool DriveFormat(platform::MediumGeometry* geometry) override {
    *geometry = g_;
    return true;
  }
  bool Present() override { return !removed; }
  bool Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    ++reads;
    *transferred = 0;
    if (removed) {
      platform::SetLastError(platform::kErrorNotReady);
      return false;
    }
    // Checks sectors from offset / 512 up to but not including (offset + length) / 512: a track
    // read of 4608 bytes at 4608 checks sectors 9 to 17.
    for (uint64_t s = offset / 512; s < (offset + length) / 512; ++s) {
      auto it = failuresLeft.find(s);
      // The first sector in range with failures left fails the whole read, and only that sector's
      // count goes down.
      if (it != failuresLeft.end() && it->second != 0) {
        if (it->second > 0) --it->second;
        platform::SetLastError(platform::kErrorCrc);
        return false;
      }
    }
    auto* out = static_cast<uint8_t*>(buffer);
    // Each byte holds its sector number modulo 256: sector 300 reads as 44.
    for (uint32_t k = 0; k < length; ++k) out[k] = static_cast<uint8_t>((offset + k) / 512);
    *transferred = length;
    return true;
  }
  bool Write(uint64_t, const void*, uint32_t, uint32_t*) override { return false; }
  bool FormatTrack(const platform::TrackLayout&) override { return false; }
  bool Flush() override { return true; }

 private:
  platform::MediumGeometry g_;
};

// The 360 KB layout: 720 sectors of 512 bytes, 368640 bytes.
const platform::MediumGeometry k360{true, 40, 2, 9, 512, 40 * 2 * 9 * 512};

TEST(ReadMediumImage, RetriesThenFillsOrRefusesBadSectors) {
  const struct {
    const char* name;
    std::map<uint64_t, int> failures;
    bool allow;
    bool ok;
    std::vector<uint32_t> badCylinderHeadSector;  // triples
    // The message names the sector and its byte offset, 30 × 512 = 15360.
    const char* error;
  } cases[] = {
      {"sound diskette", {}, false, true, {}, ""},
      {"a track that fails twice, then reads", {{100, 2}}, false, true, {}, ""},
      // Sector 30: track 3 (cylinder 1, head 1), its fourth sector.
      {"a bad sector refused", {{30, -1}}, false, false, {}, "cannot read cylinder 1 head 1 sector 4 (byte 15360)"},
      {"bad sectors filled", {{30, -1}, {719, -1}}, true, true, {1, 1, 4, 39, 1, 9}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDiskette disk(k360);
    // {100, 2} makes two reads covering sector 100 fail; the whole read must still succeed with no
    // bad sector, so ReadMediumImage has to retry.
    disk.failuresLeft = c.failures;
    std::vector<uint8_t> image;
    std::vector<BadSector> bad;
    std::string error;
    // allow decides whether a sector that never reads is filled and listed or ends the read with
    // an error; the sink collects the image.
    const bool ok = ReadMediumImage(
        disk, k360, c.allow,
        [&](const uint8_t* d, size_t n) {
          image.insert(image.end(), d, d + n);
          return true;
        },
        &bad, &error);
    ASSERT_EQ(ok, c.ok) << error;
    if (!ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    // Even with bad sectors filled in, the image has the full medium size.
    ASSERT_EQ(image.size(), k360.bytes);
    std::vector<uint32_t> found;
    for (const BadSector& b : bad) found.insert(found.end(), {b.cylinder, b.head, b.sector});
    EXPECT_EQ(found, c.badCylinderHeadSector);
    for (uint64_t s = 0; s < k360.bytes / 512; ++s) {
      // Only -1 entries are bad: in the retry case sector 100 must hold 100, while in the filled
      // case sectors 30 and 719 hold kFormatFillByte.
      const bool isBad = c.failures.count(s) && c.failures.at(s) < 0;
      const uint8_t want = isBad ? kFormatFillByte : static_cast<uint8_t>(s);
      ASSERT_EQ(image[s * 512], want) << "sector " << s;
      ASSERT_EQ(image[s * 512 + 511], want) << "sector " << s;
    }
  }
}

TEST(ReadMediumImage, AMediumTakenOutEndsTheRead) {
  FakeDiskette disk(k360);
  disk.removed = true;
  std::vector<BadSector> bad;
  std::string error;
  // Allowing bad sectors does not cover an empty drive: the read still fails.
  EXPECT_FALSE(ReadMediumImage(disk, k360, true, [](const uint8_t*, size_t) { return true; }, &bad, &error));
  EXPECT_NE(error.find("left the drive"), std::string::npos) << error;
  EXPECT_EQ(disk.reads, 1) << "no retries on an empty drive";
  // BadSectorNote writes each triple out as cylinder, head and sector words.
  EXPECT_NE(BadSectorNote({{1, 1, 4}}).find("cylinder 1 head 1 sector 4"), std::string::npos);
}

TEST(TextConversion, Utf8ToCodePage437AndBack) {
  const struct {
    const char* name;
    std::string file;
    std::string payload;
    bool utf8;
    std::vector<size_t> unmappedLines;
  } cases[] = {
      {"ASCII, bare line feeds", "a\nb\n", "a\r\nb\r\n", true, {}},
      {"CR LF kept as it is", "a\r\nb", "a\r\nb", true, {}},
      {"accents and box drawing", "\xC3\xA9\xE2\x95\x90\xC3\x9F", "\x82\xCD\xE1", true, {}},
      {"a byte order mark is dropped", "\xEF\xBB\xBFok", "ok", true, {}},
      {"characters code page 437 lacks, by line", "x\n\xE2\x82\xAC y\n\n\xC5\x91", "x\r\n? y\r\n\r\n?", true, {2, 4}},
      {"not UTF-8: taken as code page 437", "\x82t\xE9\n", "\x82t\xE9\r\n", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts false so that the cases with UTF-8 input show TextForPayload setting it.
    bool utf8 = false;
    std::vector<UnmappedCharacter> unmapped;
    // Bare line feeds become CR LF, a leading byte order mark goes, and a character outside code
    // page 437 becomes '?'.
    EXPECT_EQ(TextForPayload(c.file, &utf8, &unmapped), c.payload);
    EXPECT_EQ(utf8, c.utf8);
    std::vector<size_t> lines;
    for (const UnmappedCharacter& u : unmapped) lines.push_back(u.line);
    EXPECT_EQ(lines, c.unmappedLines);
  }
  // The other way: CR LF becomes a line feed, and a code page 437 byte above 0x7F becomes its
  // UTF-8 sequence, here two bytes.
  EXPECT_EQ(TextForLinux("Caf\x82\r\nline\r\n"), "Caf\xC3\xA9\nline\n");
}

}  // namespace
}  // namespace keldpack
