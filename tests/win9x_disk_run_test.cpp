// Drive runs of the 9x family on virtual floppies through the emulated VWIN32 device: the same
// diskette as the NT family writes, the boot sector while the image goes on, media in use, and
// faults under the medium.
#include <sys/file.h>

#include <fcntl.h>

#include "disk_test_support.h"

namespace keld::testing {
namespace {

using platform::GetMediumJournal;
using platform::TrackAddress;

class Win9xDiskRunTest : public DiskRunTest {
 protected:
  void SetUp() override {
    DiskRunTest::SetUp();
    gState.isNtFamily = 0;
  }
  // A floppy of the image's size whose boot sector names the image's format.
  void MakeFormattedFloppy(uint8_t fill) {
    std::vector<uint8_t> content(image_.size(), fill);
    std::memcpy(content.data() + 11, gState.bootParameters, kBootParameterBytes);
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
      gState.isNtFamily = nt;
      UseTableImage(kRow1440K);
      if (c.start == 0) MakeFormattedFloppy(0x33);
      if (c.start == 1) MakeFloppy(737280, 0x33);
      if (c.start == 2) MakeFloppy(0);
      EXPECT_EQ(RunDrive(), 0);
      EXPECT_EQ(Shown(55), c.formats);
      EXPECT_EQ(gState.checksumComplete, 1);
      EXPECT_EQ(gState.driveOpened, 0);
      EXPECT_EQ(gState.vwin32Handle, nullptr);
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
              if (track == 20) gState.cancelled = 1;
            }),
            kStatusStopped);
  const std::vector<uint8_t> disk = ReadFile(floppy_);
  std::vector<uint8_t> neutral(1024, 0);
  neutral[0] = 0xEB;
  neutral[1] = 0x44;
  neutral[2] = 0x90;
  std::memcpy(neutral.data() + 11, gState.bootParameters, kBootParameterBytes);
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
  EXPECT_TRUE(Shown(88));
  EXPECT_NE(messages_.find("Open drive error =2002"), std::string::npos);
  EXPECT_EQ(ReadFile(floppy_), before);
  EXPECT_EQ(gState.vwin32Handle, nullptr);
  EXPECT_EQ(gState.bootBuffer, nullptr);
  close(holder);

  MapDrives("A=" + dir_);  // a mounted medium's mount point
  EXPECT_EQ(RunDrive(), kStatusNoRawAccess);
  EXPECT_TRUE(Shown(88));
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
      EXPECT_EQ(gState.checksumComplete, 0);
    }
  }
}

// A medium formatted smaller than the image: its boot sector is wiped and the drive's parameters are
// read again, twice at most; a 1.44 MB drive never takes a 2.88 MB image.
TEST_F(Win9xDiskRunTest, ImageLargerThanTheDriveIsRefusedAfterTwoRecounts) {
  UseTableImage(kRow2880K);
  gState.largeMedium = 0;
  std::vector<uint8_t> floppy(1474560, 0x44);
  std::memcpy(floppy.data() + 11, kGeometryTable[kRow1440K], kBootParameterBytes);
  floppy[510] = 0x55;
  floppy[511] = 0xAA;
  WriteFile(floppy_, floppy);
  EXPECT_EQ(RunDrive(), kStatusImageTooLarge);
  EXPECT_TRUE(Shown(90));
  const std::vector<uint8_t> after = ReadFile(floppy_);
  EXPECT_TRUE(std::all_of(after.begin(), after.begin() + 512, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(floppy.begin() + 512, floppy.end(), after.begin() + 512));
}

}  // namespace
}  // namespace keld::testing
