// Choosing an image's geometry: a sound boot sector first, the built-in formats by size next.
#include "payload/image_geometry.h"

#include <gtest/gtest.h>

#include <vector>

#include "payload/le_bytes.h"

namespace keld {
namespace {

// The few boot parameters the tests vary. The defaults describe a 1.44 MB diskette: 512-byte
// sectors, 18 per track, 2 heads, 2880 sectors, which makes 80 cylinders.
struct Bpb {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 1;
  uint8_t media = 0xF8;
  uint16_t sectorsPerTrack = 18;
  uint16_t heads = 2;
  uint32_t totalSectors = 2880;
};

// Builds a 512-byte boot sector with a short jump, the 55 AA signature and fixed reserved-sector,
// FAT-count, root-entry and FAT-size fields. The rest comes from `b`, so every case starts from a
// sector the detector can accept.
std::vector<uint8_t> BootSector(const Bpb& b) {
  std::vector<uint8_t> s(512, 0);
  s[0] = 0xEB;
  s[1] = 0x3C;
  s[2] = 0x90;
  WriteLe16(&s[11], b.bytesPerSector);
  s[13] = b.sectorsPerCluster;
  WriteLe16(&s[14], 1);  // reserved sectors
  s[16] = 2;             // FATs
  WriteLe16(&s[17], 224);
  // Totals that fit 16 bits go at offset 19. Larger ones leave that field zero and use the 32-bit
  // field at offset 32, as the 131072-sector case does.
  if (b.totalSectors < 0x10000) {
    WriteLe16(&s[19], static_cast<uint16_t>(b.totalSectors));
  } else {
    WriteLe32(&s[32], b.totalSectors);
  }
  s[21] = b.media;
  WriteLe16(&s[22], 9);
  WriteLe16(&s[24], b.sectorsPerTrack);
  WriteLe16(&s[26], b.heads);
  s[510] = 0x55;
  s[511] = 0xAA;
  return s;
}

// Expected cylinders are the total divided by sectors per track times heads, rounded up. For
// example, 100000 / (63 × 16 = 1008) is about 99.2, giving 100, and 131072 / 2048 gives exactly
// 64.
TEST(ImageGeometry, SoundBootSectorGivesItsOwnGeometry) {
  const struct {
    const char* name;
    Bpb bpb;
    uint16_t cylinders;
    uint8_t deviceType;
  } cases[] = {
      {"1.44 MB", {}, 80, 7},
      {"720 KB", {512, 2, 0xF9, 9, 2, 1440}, 80, 2},
      {"160 KB single-sided", {512, 1, 0xFE, 8, 1, 320}, 40, 7},
      {"64 MiB medium, 32-bit total", {512, 4, 0xF8, 32, 64, 131072}, 64, 7},
      {"partial last cylinder rounds up", {512, 8, 0xF8, 63, 16, 100000}, 100, 7},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> boot = BootSector(c.bpb);
    ImageGeometry out;
    std::string error;
    // The image size is exactly the boot sector's total times 512, so size and boot sector agree.
    ASSERT_TRUE(DetectImageGeometry(boot.data(), boot.size(), uint64_t{c.bpb.totalSectors} * 512, &out, &error))
        << c.name << ": " << error;
    EXPECT_EQ(out.source, "boot sector") << c.name;
    EXPECT_EQ(out.geometry.cylinders, c.cylinders) << c.name;
    EXPECT_EQ(out.geometry.deviceType, c.deviceType) << c.name;
    EXPECT_EQ(out.geometry.sectorsPerTrack, c.bpb.sectorsPerTrack) << c.name;
    EXPECT_EQ(out.geometry.heads, c.bpb.heads) << c.name;
    EXPECT_EQ(out.geometry.mediaDescriptor, c.bpb.media) << c.name;
    EXPECT_EQ(TotalSectors(out.geometry), c.bpb.totalSectors) << c.name;
  }
}

// An all-zero sector has neither jump nor signature, so only the image size can choose a row. The
// six standard sizes map to rows 0 to 5 in order.
TEST(ImageGeometry, StandardSizesWithoutBootSectorUseTheTable) {
  const std::vector<uint8_t> blank(512, 0);
  const struct {
    uint64_t bytes;
    int row;
  } cases[] = {{327680, 0}, {368640, 1}, {737280, 2}, {1228800, 3}, {1474560, 4}, {2949120, 5}};
  for (const auto& c : cases) {
    ImageGeometry out;
    std::string error;
    ASSERT_TRUE(DetectImageGeometry(blank.data(), blank.size(), c.bytes, &out, &error)) << c.bytes << ": " << error;
    EXPECT_EQ(GeometryTableRowForSize(c.bytes), c.row);
    uint8_t packed[kDiskGeometryBytes];
    // Packing the result and comparing it byte for byte with the table row checks every geometry
    // field at once, not just a few.
    PackGeometry(out.geometry, packed);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + kDiskGeometryBytes),
              std::vector<uint8_t>(kGeometryTable[c.row], kGeometryTable[c.row] + kDiskGeometryBytes))
        << c.bytes;
    EXPECT_NE(out.source.find("built-in"), std::string::npos);
  }
}

// Each fault alone makes the boot sector unusable; a standard size then falls back to the table,
// any other size is refused.
TEST(ImageGeometry, DoubtfulBootSectorsAreNotTrusted) {
  const struct {
    const char* name;
    void (*spoil)(std::vector<uint8_t>*);
  } faults[] = {
      {"no 55 AA", [](std::vector<uint8_t>* s) { (*s)[511] = 0; }},
      {"no jump", [](std::vector<uint8_t>* s) { (*s)[0] = 0; }},
      {"1024-byte sectors", [](std::vector<uint8_t>* s) { WriteLe16(&(*s)[11], 1024); }},
      {"3 sectors per cluster", [](std::vector<uint8_t>* s) { (*s)[13] = 3; }},
      {"no reserved sector", [](std::vector<uint8_t>* s) { WriteLe16(&(*s)[14], 0); }},
      {"no FAT", [](std::vector<uint8_t>* s) { (*s)[16] = 0; }},
      {"media 0x12", [](std::vector<uint8_t>* s) { (*s)[21] = 0x12; }},
      {"0 sectors per track", [](std::vector<uint8_t>* s) { WriteLe16(&(*s)[24], 0); }},
      {"64 sectors per track", [](std::vector<uint8_t>* s) { WriteLe16(&(*s)[24], 64); }},
      {"0 heads", [](std::vector<uint8_t>* s) { WriteLe16(&(*s)[26], 0); }},
      {"total one sector short", [](std::vector<uint8_t>* s) {
         // This clears the 16-bit total and stores 131071 in the 32-bit one, one sector fewer than
         // the 131072 the image holds.
         WriteLe16(&(*s)[19], 0);
         WriteLe32(&(*s)[32], 131071);
       }},
  };
  // 64 MiB matches no built-in format. Once the boot sector is spoilt, refusal with the
  // large-medium message is the only right outcome.
  const uint64_t large = 131072 * 512;
  for (const auto& f : faults) {
    std::vector<uint8_t> boot = BootSector({512, 4, 0xF8, 32, 64, 131072});
    f.spoil(&boot);
    ImageGeometry out;
    std::string error;
    EXPECT_FALSE(DetectImageGeometry(boot.data(), boot.size(), large, &out, &error)) << f.name;
    EXPECT_NE(error.find("large removable medium"), std::string::npos) << f.name << ": " << error;

    // The same fault on a 1.44 MB image: the table describes it.
    std::vector<uint8_t> floppy = BootSector({512, 1, 0xF0, 9, 2, 2880});  // wrong on purpose: 9 spt
    // The unspoilt floppy sector claims 9 sectors per track on a 1474560-byte image. A result of
    // 18 can only come from the table row for that size.
    f.spoil(&floppy);
    ASSERT_TRUE(DetectImageGeometry(floppy.data(), floppy.size(), 1474560, &out, &error)) << f.name;
    if (out.source == "boot sector") {
      ADD_FAILURE() << f.name << ": a spoilt boot sector was trusted";
    } else {
      EXPECT_EQ(out.geometry.sectorsPerTrack, 18) << f.name;
    }
  }
}

// The cases cover an empty image, sizes near but not equal to a diskette format, one past diskette
// sizes, and one above the upper limit.
TEST(ImageGeometry, SizesThatFitNothingAreRefused) {
  const std::vector<uint8_t> blank(512, 0);
  const struct {
    uint64_t bytes;
    const char* says;
  } cases[] = {
      {0, "empty"},
      {1000000, "matches no diskette format"},
      {1474561, "matches no diskette format"},
      {4000000, "large removable medium"},
      {uint64_t{5} << 30, "at most"},
  };
  for (const auto& c : cases) {
    ImageGeometry out;
    std::string error;
    EXPECT_FALSE(DetectImageGeometry(blank.data(), blank.size(), c.bytes, &out, &error)) << c.bytes;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.bytes << ": " << error;
  }
  // A sector's worth is needed before a boot sector is looked at at all.
  ImageGeometry out;
  std::string error;
  // With only 100 bytes given, fewer than a sector, no boot sector is read. The 100-byte size then
  // matches nothing either.
  EXPECT_FALSE(DetectImageGeometry(blank.data(), 100, 100, &out, &error));
}

}  // namespace
}  // namespace keld
