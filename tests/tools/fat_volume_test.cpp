// The FAT12/16 reader of keldpack list: a volume built here entry by entry, then spoilt the ways a
// damaged or hostile diskette can be (loops, chains out of the volume, folders nested without end,
// an image cut short), each of which must end in a reason, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tools/fat_names.h"
#include "tools/fat_volume.h"

namespace keldpack {
namespace {

// A 1.44 MB FAT12 volume: one sector per cluster, the root folder at sector 19, data at sector 33.
class Volume {
 public:
  // The root folder runs from byte 9728 up to the data area at byte 16896, so a length between the
  // two (as 10000 below) cuts the root folder short.
  static constexpr uint32_t kRoot = 19 * 512, kData = 33 * 512;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1474560);

  // Writes the boot parameters and the first two FAT entries; every other entry starts at 0, so
  // the whole volume begins free and the root folder begins with its end marker.
  Volume() {
    uint8_t* b = bytes.data();
    const uint8_t bpb[] = {0xEB, 0x3C, 0x90, 'M', 'S', 'D', 'O', 'S', '5', '.', '0', 0x00, 0x02, 1, 1, 0,
                           2,    0xE0, 0x00, 0x40, 0x0B, 0xF0, 9, 0, 18, 0, 2, 0};
    std::memcpy(b, bpb, sizeof bpb);
    b[38] = 0x29;
    // The serial is stored low byte first, which the first test reads back as 0x12345678.
    b[39] = 0x78, b[40] = 0x56, b[41] = 0x34, b[42] = 0x12;
    SetFat(0, 0xFF0);
    SetFat(1, 0xFFF);
  }
  // Packs a 12-bit FAT entry: entry n starts at byte 512 + n + n/2. For cluster 2 (byte 515), the
  // low 8 bits go to byte 515 and the top 4 bits to the low nibble of 516; for cluster 3 (byte
  // 516), the low 4 bits go to the high nibble of 516 and the top 8 bits to byte 517.
  void SetFat(uint32_t cluster, uint32_t value) {
    uint8_t* p = &bytes[512 + cluster + cluster / 2];
    // Odd and even entries share a byte, so each branch keeps the other entry's nibble.
    if (cluster & 1) {
      p[0] = static_cast<uint8_t>((p[0] & 0x0F) | (value << 4 & 0xF0));
      p[1] = static_cast<uint8_t>(value >> 4);
    } else {
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (value >> 8 & 0x0F));
    }
  }
  // Clusters are numbered from 2, so cluster 4 starts 1024 bytes after kData.
  uint8_t* Cluster(uint32_t c) { return &bytes[kData + (c - 2) * 512]; }
  // An 8.3 entry ("NAME    EXT") at `at`, which is the root or a cluster's first byte.
  static uint8_t* Entry(uint8_t* at, int index, const char* name11, uint8_t attributes, uint16_t cluster,
                        uint32_t size) {
    // Entries are 32 bytes each; the start cluster is written low byte first into bytes 26 and 27.
    uint8_t* e = at + index * 32;
    std::memcpy(e, name11, 11);
    e[11] = attributes;
    e[22] = 0x20, e[23] = 0x5B;  // 11:25:00
    e[24] = 0x8D, e[25] = 0x5D;  // 2026-12-13
    e[26] = static_cast<uint8_t>(cluster), e[27] = static_cast<uint8_t>(cluster >> 8);
    std::memcpy(e + 28, &size, 4);
    return e;
  }
  uint8_t* Root() { return &bytes[kRoot]; }

  // A non-zero `length` makes the image look shorter than it is, the way an image cut short does.
  FatReadResult Read(FatListing* listing, std::string* error, uint64_t length = 0) {
    if (length == 0) length = bytes.size();
    const ImageReader reader = [&](uint64_t offset, uint8_t* buffer, size_t n) {
      // Checking `offset > length` first keeps `length - offset` from wrapping round.
      if (offset > length || n > length - offset) return false;
      std::memcpy(buffer, &bytes[offset], n);
      return true;
    };
    return ReadFatVolume(reader, length, listing, error);
  }
};

// A long-name entry `order` (1 first) of `name` for the short entry `shortName11`.
void LongNameEntry(uint8_t* e, int order, bool last, const std::u16string& name, const char* shortName11) {
  // Byte positions in a 32-byte long-name entry of its 13 UTF-16 units.
  static const int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::memset(e, 0, 32);
  // 0x40 marks the piece that holds the end of the name, which comes first on disk.
  e[0] = static_cast<uint8_t>(order | (last ? 0x40 : 0));
  e[11] = 0x0F;
  uint8_t shortEntry[11];
  std::memcpy(shortEntry, shortName11, 11);
  // The checksum ties the piece to its short entry; the second test spoils it to break that link.
  e[13] = FatShortNameChecksum(shortEntry);
  for (int k = 0; k < 13; ++k) {
    const size_t i = static_cast<size_t>((order - 1) * 13 + k);
    // After the name comes one 0 unit, then 0xFFFF. For the 24-unit name below, piece 2 covers
    // indices 13 to 25: units 13 to 23 are name, 24 is 0 and 25 is 0xFFFF.
    const char16_t u = i < name.size() ? name[i] : (i == name.size() ? 0 : 0xFFFF);
    e[kOffsets[k]] = static_cast<uint8_t>(u), e[kOffsets[k] + 1] = static_cast<uint8_t>(u >> 8);
  }
}

TEST(FatVolume, ListsNamesFoldersLabelAndFreeSpace) {
  Volume v;
  Volume::Entry(v.Root(), 0, "ARCHIVE    ", kFatAttributeVolume | kFatAttributeArchive, 0, 0);
  Volume::Entry(v.Root(), 1, "README  TXT", kFatAttributeArchive | kFatAttributeReadOnly, 2, 700);
  v.SetFat(2, 3);
  v.SetFat(3, 0xFFF);
  // "Säve ¬ 😀 long name.text" over two long-name entries.
  const std::u16string longName = u"S\u00e4ve \u00ac \U0001F600 long name.text";
  // The piece with the higher order comes first, directly before its short entry at index 4.
  LongNameEntry(v.Root() + 2 * 32, 2, true, longName, "SVELON~1TEX");
  LongNameEntry(v.Root() + 3 * 32, 1, false, longName, "SVELON~1TEX");
  Volume::Entry(v.Root(), 4, "SVELON~1TEX", kFatAttributeArchive, 0, 0);
  Volume::Entry(v.Root(), 5, "\xE5" "ONE    TXT", kFatAttributeArchive, 9, 1);  // deleted
  uint8_t* lower = Volume::Entry(v.Root(), 6, "LOWER   TXT", 0, 0, 5);
  // Byte 12 set this way is what turns the listed path into "lower.txt" while the short name stays
  // "LOWER.TXT".
  lower[12] = 0x18;
  Volume::Entry(v.Root(), 7, "DOCS       ", kFatAttributeFolder, 4, 0);
  // DOCS takes cluster 4 and README clusters 2 and 3, three in all; the deleted entry's cluster 9
  // is never marked, so it counts as free.
  v.SetFat(4, 0xFFF);
  Volume::Entry(v.Cluster(4), 0, ".          ", kFatAttributeFolder, 4, 0);
  Volume::Entry(v.Cluster(4), 1, "..         ", kFatAttributeFolder, 0, 0);
  Volume::Entry(v.Cluster(4), 2, "INNER   BIN", kFatAttributeHidden, 0, 0);
  // After the end marker nothing counts.
  Volume::Entry(v.Root(), 9, "GHOST   TXT", 0, 0, 1);

  FatListing l;
  std::string error;
  // Left out of the listing are the label, the deleted entry, "." and "..", and GHOST, which comes
  // after the zero entry at index 8.
  ASSERT_EQ(v.Read(&l, &error), FatReadResult::kListed) << error;
  EXPECT_EQ(l.type, "FAT12");
  EXPECT_TRUE(l.hasLabel);
  EXPECT_EQ(l.label, "ARCHIVE");
  EXPECT_TRUE(l.hasSerial);
  EXPECT_EQ(l.serial, 0x12345678u);
  EXPECT_EQ(l.clusters, 2847u);
  EXPECT_EQ(l.freeClusters, 2847u - 3);
  std::vector<std::string> paths;
  for (const FatEntry& e : l.entries) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/README.TXT", "/S\u00e4ve \u00ac \U0001F600 long name.text",
                                             "/lower.txt", "/DOCS/", "/DOCS/INNER.BIN"}));
  EXPECT_EQ(l.entries[0].size, 700u);
  EXPECT_EQ(FatAttributeLetters(l.entries[0].attributes), "R--A");
  EXPECT_EQ(FatTimestamp(l.entries[0].date, l.entries[0].time), "2026-12-13 11:25:00");
  EXPECT_EQ(l.entries[1].shortName, "SVELON~1.TEX");
  EXPECT_EQ(l.entries[2].shortName, "LOWER.TXT");
  EXPECT_TRUE(l.entries[3].folder);
}

// Each case spoils a well-formed two-piece long name; the entry must still be listed, under its
// short name.
TEST(FatVolume, LongNamesThatDoNotBelongAreDropped) {
  const std::u16string name = u"A long file name.txt";
  struct Case {
    const char* what;
    void (*spoil)(uint8_t* first, uint8_t* second);
  } cases[] = {
      {"checksum of another short name", [](uint8_t* a, uint8_t* b) { a[13] ^= 1, b[13] ^= 1; }},
      {"a piece missing", [](uint8_t*, uint8_t* b) { b[0] = 0xE5; }},
      {"pieces out of order", [](uint8_t* a, uint8_t*) { a[0] = 0x43; }},
  };
  // A new volume per case keeps one case's damage from reaching the next.
  for (const Case& c : cases) {
    Volume v;
    LongNameEntry(v.Root(), 2, true, name, "ALONGF~1TXT");
    LongNameEntry(v.Root() + 32, 1, false, name, "ALONGF~1TXT");
    c.spoil(v.Root(), v.Root() + 32);
    Volume::Entry(v.Root(), 2, "ALONGF~1TXT", 0, 0, 3);
    FatListing l;
    std::string error;
    ASSERT_EQ(v.Read(&l, &error), FatReadResult::kListed) << c.what << ": " << error;
    ASSERT_EQ(l.entries.size(), 1u) << c.what;
    EXPECT_EQ(l.entries[0].path, "/ALONGF~1.TXT") << c.what;
  }
}

TEST(FatVolume, DamagedVolumesAreReportedNotFollowed) {
  struct Case {
    const char* what;
    void (*spoil)(Volume& v);
    uint64_t length;
    const char* reason;
  } cases[] = {
      {"a folder chain that comes round",
       [](Volume& v) {
         Volume::Entry(v.Root(), 0, "LOOP       ", kFatAttributeFolder, 5, 0);
         // 5 leads to 6 and 6 back to 5, so following the chain without a check would never end.
         v.SetFat(5, 6);
         v.SetFat(6, 5);
       },
       0, "loop"},
      {"a folder that holds itself",
       [](Volume& v) {
         Volume::Entry(v.Root(), 0, "SELF       ", kFatAttributeFolder, 5, 0);
         v.SetFat(5, 0xFFF);
         // The subfolder names its own cluster, so walking into it would repeat forever.
         Volume::Entry(v.Cluster(5), 0, "AGAIN      ", kFatAttributeFolder, 5, 0);
       },
       0, "loop"},
      {"a chain out of the volume",
       [](Volume& v) {
         Volume::Entry(v.Root(), 0, "FAR        ", kFatAttributeFolder, 5, 0);
         // FAT entry 0xFF0 is neither the next cluster of this chain nor the value that ends it;
         // the reader must refuse it with a reason, not go on reading.
         v.SetFat(5, 0xFF0);
       },
       0, "leaves the volume"},
      {"a folder at cluster 0",
       [](Volume& v) { Volume::Entry(v.Root(), 0, "ZERO       ", kFatAttributeFolder, 0, 0); },
       0, "leaves the volume"},
      {"a free cluster in a chain",
       [](Volume& v) {
         Volume::Entry(v.Root(), 0, "FREE       ", kFatAttributeFolder, 5, 0);
         v.SetFat(5, 0);
       },
       0, "leaves the volume"},
      {"folders nested without end",
       [](Volume& v) {
         Volume::Entry(v.Root(), 0, "D          ", kFatAttributeFolder, 2, 0);
         // Each folder holds one folder in the next cluster, five levels beyond
         // kMaximumFolderDepth.
         for (uint16_t c = 2; c < 2 + kMaximumFolderDepth + 5; ++c) {
           v.SetFat(c, 0xFFF);
           Volume::Entry(v.Cluster(c), 0, "D          ", kFatAttributeFolder, static_cast<uint16_t>(c + 1), 0);
         }
       },
       0, "deeper"},
      {"an image that ends inside a folder",
       [](Volume& v) {
         // Cluster 2000 starts at byte 16896 + 1998 × 512 = 1039872, well past the 400000 bytes
         // the reader is given.
         Volume::Entry(v.Root(), 0, "LATE       ", kFatAttributeFolder, 2000, 0);
         v.SetFat(2000, 0xFFF);
       },
       400000, "ends inside it"},
      {"an image that ends inside the root folder", [](Volume&) {}, 10000, "root folder"},
  };
  for (const Case& c : cases) {
    Volume v;
    c.spoil(v);
    FatListing l;
    std::string error;
    EXPECT_EQ(v.Read(&l, &error, c.length), FatReadResult::kDamaged) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

// These images must be told apart from damaged FAT volumes: the result is kNoFileSystem, not
// kDamaged.
TEST(FatVolume, ImagesWithoutAFatFileSystemSaySo) {
  struct Case {
    const char* what;
    void (*spoil)(Volume& v);
    const char* reason;
  } cases[] = {
      {"zeros", [](Volume& v) { std::fill(v.bytes.begin(), v.bytes.begin() + 512, 0); }, "no FAT boot parameters"},
      {"FAT32",
       [](Volume& v) {
         v.bytes[17] = v.bytes[18] = 0;  // no fixed root folder
         v.bytes[22] = 0;                // the FAT size is in the 32-bit field
         v.bytes[36] = 9;
       },
       "FAT32"},
      {"sector size 3", [](Volume& v) { v.bytes[11] = 3, v.bytes[12] = 0; }, "no FAT boot parameters"},
      {"a FAT larger than the volume", [](Volume& v) { v.bytes[22] = 0xFF, v.bytes[23] = 0x0F; }, "no room"},
  };
  for (const Case& c : cases) {
    Volume v;
    c.spoil(v);
    FatListing l;
    std::string error;
    EXPECT_EQ(v.Read(&l, &error), FatReadResult::kNoFileSystem) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
}  // namespace keldpack
