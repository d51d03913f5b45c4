// Drive runs of the 9x family on virtual floppies through the emulated VWIN32 device: the same
// diskette as the NT family writes, the boot sector while the image goes on, media in use, and
// faults under the medium.
#include <sys/file.h>

#include <fcntl.h>

#include <filesystem>

#include "tests/support/disk_test_support.h"

namespace keld::testing {
namespace {

using platform::GetMediumJournal;
using platform::TrackAddress;

class Win9xDiskRunTest : public DiskRunTest {
 protected:
  void SetUp() override {
    DiskRunTest::SetUp();
    gState.drive.isNtFamily = 0;
  }
  // A floppy of the image's size whose boot sector names the image's format.
  void MakeFormattedFloppy(uint8_t fill) {
    std::vector<uint8_t> content(image_.size(), fill);
    std::memcpy(content.data() + 11, gState.payload.bootParameters, kBootParameterBytes);
    content[510] = 0x55;
    content[511] = 0xAA;
    WriteFile(floppy_, content);
  }
};

TEST_F(Win9xDiskRunTest, BothFamiliesWriteTheSameDiskette) {
  const struct {
    const char* name;
    int start;  // 0 formatted as the image, 1 720 KB, 2 unformatted
    bool formats;
  } cases[] = {{"formatted as the image", 0, false}, {"720 KB", 1, true}, {"unformatted", 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> written[2];
    for (int nt = 0; nt < 2; ++nt) {
      TearDown();
      SetUp();
      gState.drive.isNtFamily = nt;
      UseTableImage(kRow1440K);
      if (c.start == 0) MakeFormattedFloppy(0x33);
      if (c.start == 1) MakeFloppy(737280, 0x33);
      if (c.start == 2) MakeFloppy(0);
      EXPECT_EQ(RunDrive(), 0);
      EXPECT_EQ(Shown(kMsgFormattingWhileCopying), c.formats);
      EXPECT_EQ(gState.payload.checksumComplete, 1);
      EXPECT_EQ(gState.drive.driveOpened, 0);
      EXPECT_EQ(gState.drive.vwin32Handle, nullptr);
      written[nt] = ReadFile(floppy_);
    }
    EXPECT_EQ(written[0], image_);
    EXPECT_EQ(written[1], written[0]);
  }
}

// The neutral boot sector and an empty FAT start stand until the last track; then the image's own.
TEST_F(Win9xDiskRunTest, StoppedRunLeavesTheNeutralBootSector) {
  UseTableImage(kRow1440K);
  MakeFormattedFloppy(0x00);
  EXPECT_EQ(RunDrive([](uint32_t track) {
              if (track == 20) gState.job.cancelled = 1;
            }),
            kStatusStopped);
  const std::vector<uint8_t> disk = ReadFile(floppy_);
  std::vector<uint8_t> neutral(1024, 0);
  neutral[0] = 0xEB;
  neutral[1] = 0x44;
  neutral[2] = 0x90;
  std::memcpy(neutral.data() + 11, gState.payload.bootParameters, kBootParameterBytes);
  neutral[510] = 0x55;
  neutral[511] = 0xAA;
  neutral[512] = 0xF0;
  neutral[513] = 0xFF;
  neutral[514] = 0xFF;
  EXPECT_EQ(std::vector<uint8_t>(disk.begin(), disk.begin() + 1024), neutral);
  EXPECT_TRUE(std::equal(image_.begin() + 1024, image_.begin() + 20 * 9216, disk.begin() + 1024));
  EXPECT_EQ(disk[20 * 9216], 0);
}

TEST_F(Win9xDiskRunTest, MediumInUseIsRefused) {
  UseTableImage(kRow1440K);
  MakeFormattedFloppy(0x33);
  const std::vector<uint8_t> before = ReadFile(floppy_);
  int holder = open(floppy_.c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(RunDrive(), kStatusNoRawAccess);
  EXPECT_TRUE(Shown(kMsgDriveInUse));
  EXPECT_NE(messages_.find("Open drive error =2002"), std::string::npos);
  EXPECT_EQ(ReadFile(floppy_), before);
  EXPECT_EQ(gState.drive.vwin32Handle, nullptr);
  EXPECT_EQ(gState.drive.bootBuffer, nullptr);
  close(holder);

  MapDrives("A=" + dir_);  // a mounted medium's mount point
  EXPECT_EQ(RunDrive(), kStatusNoRawAccess);
  EXPECT_TRUE(Shown(kMsgDriveInUse));
}

// Faults under the medium: the 9x path reads each write back, formats from the failing track on,
// and tells a medium that left the drive.
TEST_F(Win9xDiskRunTest, FaultsUnderTheMediumAreCaught) {
  const struct {
    const char* name;
    platform::MediumFaults faults;
    int32_t status;
    std::vector<TrackAddress> formattedFrom;
  } cases[] = {
      {"corrupted until formatted", {{}, {}, {{3, 0}}, -1}, 0, {{3, 0}}},
      {"fails until formatted", {{{5, 1}}, {}, {}, -1}, 0, {{5, 1}}},
      {"always fails", {{}, {{7, 0}}, {}, -1}, kStatusWriteFault, {}},
      {"removed", {{}, {}, {}, 60}, kStatusNotReady, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    UseTableImage(kRow1440K);
    MakeFormattedFloppy(0x33);
    platform::SetMediumFaults(floppy_, c.faults);
    EXPECT_EQ(RunDrive(), c.status);
    if (c.status == 0) {
      EXPECT_EQ(ReadFile(floppy_), image_);
      EXPECT_EQ(GetMediumJournal(floppy_).formatted,
                AllTracksFrom(c.formattedFrom[0].cylinder, c.formattedFrom[0].head));
    } else {
      EXPECT_EQ(gState.payload.checksumComplete, 0);
    }
  }
}

// Media that do not simply match the image: both families end with the same status and leave the
// same bytes behind. A refused medium is untouched; a written one holds the image where the image
// has bytes, and a medium larger than a diskette keeps its size and the rest of what it held.
TEST_F(Win9xDiskRunTest, BothFamiliesAgreeOnMediaThatDoNotMatch) {
  enum Start { kNamed720K, kLarger, k1440K, k720K, kEmptyFile, kProtected720K, kNoFloppy };
  enum Result { kImage, kImageInFront, kUntouched };
  const struct {
    const char* name;
    size_t row;
    uint16_t sectors;  // 0: the whole format of the row
    Start start;
    int32_t status;
    Result result;
  } cases[] = {
      {"720 KB image, 1.44 MB diskette whose boot sector names 720 KB", kRow720K, 0, kNamed720K, 0, kImage},
      {"1.44 MB image, 10 MB medium", kRow1440K, 0, kLarger, 0, kImageInFront},
      {"2.88 MB image, 1.44 MB diskette", kRow2880K, 0, k1440K, kStatusImageTooLarge, kUntouched},
      {"2.88 MB image, 720 KB diskette", kRow2880K, 0, k720K, kStatusImageTooLarge, kUntouched},
      {"2.88 MB image, unformatted diskette", kRow2880K, 0, kEmptyFile, kStatusImageTooLarge, kUntouched},
      {"2.88 MB image, empty drive", kRow2880K, 0, kNoFloppy, kStatusImageTooLarge, kUntouched},
      {"1.44 MB image, write-protected 720 KB diskette", kRow1440K, 0, kProtected720K, kStatusWriteProtected, kUntouched},
      {"1.44 MB image, empty drive", kRow1440K, 0, kNoFloppy, kStatusNotReady, kUntouched},
      {"image of one sector", kRow1440K, 1, k1440K, 0, kImageInFront},
      {"image of three sectors", kRow1440K, 3, k1440K, 0, kImageInFront},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> after[2];
    for (int nt = 0; nt < 2; ++nt) {
      SCOPED_TRACE(nt ? "NT" : "9x");
      TearDown();
      SetUp();
      gState.drive.isNtFamily = nt;
      UseTableImage(c.row);
      if (c.sectors != 0) {
        Geometry g = gState.parser.geometry;
        g.totalSectors16 = c.sectors;
        g.cylinders = 1;
        UseGeometry(g);
      }
      std::vector<uint8_t> before;
      switch (c.start) {
        case kNamed720K:
          before.assign(1474560, 0x5A);
          std::memcpy(before.data() + 11, kGeometryTable[kRow720K], kBootParameterBytes);
          before[510] = 0x55;
          before[511] = 0xAA;
          break;
        case kLarger: before.assign(10 << 20, 0x6B); break;
        case k1440K: before.assign(1474560, 0x44); break;
        case k720K: case kProtected720K: before.assign(737280, 0x72); break;
        case kEmptyFile: case kNoFloppy: break;
      }
      if (c.start != kNoFloppy) WriteFile(floppy_, before);
      if (c.start == kProtected720K) chmod(floppy_.c_str(), 0444);
      EXPECT_EQ(RunDrive(), c.status);
      EXPECT_EQ(gState.drive.driveOpened, 0);
      if (c.start == kNoFloppy) {
        EXPECT_FALSE(std::filesystem::exists(floppy_));
        continue;
      }
      after[nt] = ReadFile(floppy_);
      switch (c.result) {
        case kImage: EXPECT_EQ(after[nt], image_); break;
        case kUntouched: EXPECT_EQ(after[nt], before); break;
        case kImageInFront:
          ASSERT_EQ(after[nt].size(), before.size());
          EXPECT_TRUE(std::equal(image_.begin(), image_.end(), after[nt].begin()));
          if (c.start == kLarger) {
            EXPECT_TRUE(std::equal(before.begin() + image_.size(), before.end(), after[nt].begin() + image_.size()));
          }
          break;
      }
      if (c.status == kStatusImageTooLarge) {
        EXPECT_TRUE(Shown(kMsgImageTooLarge));
      }
    }
    EXPECT_EQ(after[0], after[1]);
  }
}

}  // namespace
}  // namespace keld::testing
