// Choosing an image's geometry: a sound boot sector first, the built-in formats by size next.
#include "payload/image_geometry.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "core/le_bytes.h"

namespace keld {
namespace {

struct Bpb {
  uint16_t bytesPerSector = 512;
  uint8_t sectorsPerCluster = 1;
  uint8_t media = 0xF8;
  uint16_t sectorsPerTrack = 18;
  uint16_t heads = 2;
  uint32_t totalSectors = 2880;
};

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

TEST(ImageGeometry, SoundBootSectorGivesItsOwnGeometry) {
  const struct {
    const char* name;
    Bpb bpb;
    uint16_t cylinders;
    uint8_t deviceType;
  } cases[] = {
      {"1.44 MB", {}, 80, 7},
      {"720 KB", {512, 2, 0xF9, 9, 2, 1440}, 80, 2},
      {"160 KB single-sided", {512, 1, 0xFE, 8, 1, 320}, 40, 0},
      {"64 MiB medium, 32-bit total", {512, 4, 0xF8, 32, 64, 131072}, 64, 7},
      {"partial last cylinder rounds up", {512, 8, 0xF8, 63, 16, 100000}, 100, 7},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> boot = BootSector(c.bpb);
    ImageGeometry out;
    std::string error;
    ASSERT_TRUE(DetectImageGeometry(boot.data(), boot.size(), uint64_t{c.bpb.totalSectors} * 512, &out, &error))
        << c.name << ": " << error;
    EXPECT_EQ(out.source.rfind("boot sector", 0), 0u) << c.name << ": " << out.source;
    EXPECT_EQ(out.geometry.cylinders, c.cylinders) << c.name;
    EXPECT_EQ(out.geometry.deviceType, c.deviceType) << c.name;
    EXPECT_EQ(out.geometry.sectorsPerTrack, c.bpb.sectorsPerTrack) << c.name;
    EXPECT_EQ(out.geometry.heads, c.bpb.heads) << c.name;
    EXPECT_EQ(out.geometry.mediaDescriptor, c.bpb.media) << c.name;
    EXPECT_EQ(TotalSectors(out.geometry), c.bpb.totalSectors) << c.name;
  }
}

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
         WriteLe16(&(*s)[19], 0);
         WriteLe32(&(*s)[32], 131071);
       }},
  };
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
    f.spoil(&floppy);
    ASSERT_TRUE(DetectImageGeometry(floppy.data(), floppy.size(), 1474560, &out, &error)) << f.name;
    if (out.source.rfind("boot sector", 0) == 0) {
      ADD_FAILURE() << f.name << ": a spoilt boot sector was trusted";
    } else {
      EXPECT_EQ(out.geometry.sectorsPerTrack, 18) << f.name;
    }
  }
}

// A diskette of each size has one shape in every drive. mkfs.fat -C writes boot sectors of 16
// sectors per track for the small sizes, and a sector count of its own for 180 KB; what does
// describe the image (the clusters, the FAT) is kept.
TEST(ImageGeometry, DisketteSizesTakeTheShapeADriveGivesThem) {
  const struct {
    uint32_t kilobytes;
    uint16_t cylinders, heads, sectorsPerTrack;
    uint8_t deviceType;
  } sizes[] = {{160, 40, 1, 8, 0},   {180, 40, 1, 9, 0},   {320, 40, 2, 8, 0},
               {360, 40, 2, 9, 0},   {720, 80, 2, 9, 2},   {1200, 80, 2, 15, 1},
               {1440, 80, 2, 18, 7}, {1680, 80, 2, 21, 7}, {2880, 80, 2, 36, 9}};
  for (const auto& s : sizes) {
    const uint64_t bytes = uint64_t{s.kilobytes} * 1024;
    const uint32_t sectors = static_cast<uint32_t>(bytes / 512);
    EXPECT_EQ(DisketteBytesOfKilobytes(s.kilobytes), bytes);
    const std::vector<uint8_t> boots[] = {BootSector({512, 4, 0xF8, 16, 2, sectors}),       // mkfs.fat -C
                                          BootSector({512, 4, 0xF8, 16, 2, sectors - 8}),   // its 180 KB
                                          std::vector<uint8_t>(512, 0)};                    // no file system
    for (size_t k = 0; k < std::size(boots); ++k) {
      ImageGeometry out;
      std::string error;
      ASSERT_TRUE(DetectImageGeometry(boots[k].data(), boots[k].size(), bytes, &out, &error))
          << s.kilobytes << " KB, boot sector " << k << ": " << error;
      const Geometry& g = out.geometry;
      EXPECT_EQ(g.cylinders, s.cylinders) << s.kilobytes << " KB, boot sector " << k;
      EXPECT_EQ(g.heads, s.heads) << s.kilobytes << " KB, boot sector " << k;
      EXPECT_EQ(g.sectorsPerTrack, s.sectorsPerTrack) << s.kilobytes << " KB, boot sector " << k;
      EXPECT_EQ(g.deviceType, s.deviceType) << s.kilobytes << " KB, boot sector " << k;
      EXPECT_EQ(TotalSectors(g), sectors) << s.kilobytes << " KB, boot sector " << k;
      EXPECT_TRUE(GeometryAssemblesIntoTracks(g)) << s.kilobytes << " KB, boot sector " << k;
      EXPECT_NE(g.sectorsPerCluster, 0) << s.kilobytes << " KB, boot sector " << k;
      EXPECT_NE(g.mediaDescriptor, 0) << s.kilobytes << " KB, boot sector " << k;
      // The sound boot sector's own parameters stay; the others give the format's.
      EXPECT_EQ(out.source.rfind("boot sector", 0) == 0, k == 0) << s.kilobytes << " KB: " << out.source;
    }
  }
  EXPECT_EQ(DisketteBytesOfKilobytes(1000), 0u);
  EXPECT_EQ(DisketteBytesOfKilobytes(1474), 0u);
}

TEST(ImageGeometry, SizesThatFitNothingAreRefused) {
  const std::vector<uint8_t> blank(512, 0);
  const struct {
    uint64_t bytes;
    const char* says;
  } cases[] = {
      {0, "empty"},
      {1000000, "fits no diskette; the sizes are 160 KB, 180 KB, 320 KB, 360 KB, 720 KB, 1.2 MB, 1.44 MB, "
                "1.68 MB, 2.88 MB; --pad-to 1200 fills it up to 1.2 MB"},
      {1474561, "--pad-to 1680"},
      {2949119, "--pad-to 2880"},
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
  EXPECT_FALSE(DetectImageGeometry(blank.data(), 100, 100, &out, &error));
}

// Below the largest diskette, a size of no diskette is taken only from a sound boot sector that
// gives exactly that many sectors in a drive's track layout: a small volume of its own, never a
// cut diskette image.
TEST(ImageGeometry, SmallVolumeInADrivesLayout) {
  const struct {
    Bpb bpb;
    uint64_t bytes;
    bool taken;
  } cases[] = {
      {{512, 1, 0xF0, 18, 2, 1}, 512, true},
      {{512, 1, 0xF0, 9, 2, 3}, 1536, true},
      {{512, 1, 0xF0, 16, 2, 3}, 1536, false},     // no drive lays 16 sectors on a track
      {{512, 1, 0xF0, 18, 2, 2880}, 1296384, false},  // a 1.44 MB volume cut short
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> boot = BootSector(c.bpb);
    ImageGeometry out;
    std::string error;
    EXPECT_EQ(DetectImageGeometry(boot.data(), boot.size(), c.bytes, &out, &error), c.taken) << c.bytes << ": " << error;
    if (c.taken) {
      EXPECT_EQ(TotalSectors(out.geometry), c.bytes / 512);
      EXPECT_EQ(out.geometry.sectorsPerTrack, c.bpb.sectorsPerTrack);
    } else {
      EXPECT_NE(error.find("--pad-to"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace keld
