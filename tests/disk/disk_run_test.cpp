// Drive runs on virtual floppies: what ends up on the medium, which tracks were formatted, and the
// status and messages each medium and fault leads to.
#include <sys/file.h>

#include <fcntl.h>

#include "tests/support/disk_test_support.h"

namespace keld::testing {
namespace {

using platform::GetMediumJournal;
using platform::TrackAddress;

TEST_F(DiskRunTest, MatchingMediumIsWrittenAsItIsWithoutFormatting) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size());
  platform::SetMediumFaults(floppy_, {});  // to keep the journal

  EXPECT_EQ(RunDrive(), 0);
  EXPECT_EQ(ReadFile(floppy_), image_);
  EXPECT_TRUE(GetMediumJournal(floppy_).formatted.empty());
  EXPECT_EQ(GetMediumJournal(floppy_).writes, 160u);
  EXPECT_FALSE(Shown(kMsgFormattingWhileCopying));
  EXPECT_EQ(gState.payload.checksumComplete, 1);
  EXPECT_EQ(gState.payload.runningChecksum, Crc32(image_, image_.size()));
  EXPECT_EQ(gState.drive.driveOpened, 0);
  EXPECT_EQ(gState.drive.deviceHandle, nullptr);
}

struct MismatchedMedium {
  const char* name;
  size_t floppyBytes;
  bool forceOption;
  MediumFit fit;
  int32_t systemError;  // why the medium is unknown, 0 when it is known
};
void PrintTo(const MismatchedMedium& c, std::ostream* os) { *os << c.name; }

class DiskRunMismatchTest : public DiskRunTest, public ::testing::WithParamInterface<MismatchedMedium> {};

// Media that do not match the image are formatted while copying, every track in order.
TEST_P(DiskRunMismatchTest, MismatchedMediaAreFormattedWhileCopying) {
  const MismatchedMedium& c = GetParam();
  SCOPED_TRACE(c.name);
  UseTableImage(kRow1440K);
  MakeFloppy(c.floppyBytes);
  platform::SetMediumFaults(floppy_, {});
  gState.drive.forceFormat = c.forceOption ? 1 : 0;

  ::testing::internal::CaptureStderr();
  const DriveOpening opened = OpenTargetDrive("a:");
  EXPECT_EQ(opened.fit, c.fit);
  EXPECT_EQ(opened.status, c.systemError);
  ::testing::internal::GetCapturedStderr();
  ReleaseDrive();

  EXPECT_EQ(RunDrive(), 0);
  EXPECT_TRUE(Shown(kMsgFormattingWhileCopying));
  EXPECT_EQ(ReadFile(floppy_), image_);
  EXPECT_EQ(GetMediumJournal(floppy_).formatted, AllTracksFrom(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Media, DiskRunMismatchTest,
                         ::testing::Values(MismatchedMedium{"720 KB medium", 737280, false, MediumFit::kFormatWhileCopying, 0},
                                           MismatchedMedium{"unformatted medium", 0, false, MediumFit::kFormatWhileCopying,
                                                            platform::kErrorUnrecognizedMedia},
                                           MismatchedMedium{"/F on a matching medium", 1474560, true, MediumFit::kFits, 0}));

// The diskette is left as it was; the run ends with the failed format's own error, never with 1,
// the status of a run the user stopped.
TEST_F(DiskRunTest, WriteProtectedMediumFailsWithoutChangingAnything) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size(), 0x42);
  chmod(floppy_.c_str(), 0444);
  const std::vector<uint8_t> before = ReadFile(floppy_);
  EXPECT_EQ(RunDrive(), kStatusWriteProtected);
  EXPECT_TRUE(Shown(kMsgFormattingWhileCopying));
  EXPECT_EQ(ReadFile(floppy_), before);
  EXPECT_EQ(gState.payload.checksumComplete, 0);
}

TEST_F(DiskRunTest, EmptyDriveFailsAndGetsNoMedium) {
  UseTableImage(kRow1440K);  // no file at all: the drive is empty
  EXPECT_EQ(RunDrive(), kStatusNotReady);
  EXPECT_EQ(access(floppy_.c_str(), F_OK), -1);
}

TEST_F(DiskRunTest, MediumRemovedMidWriteEndsTheRun) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size());
  platform::MediumFaults faults;
  faults.removeAfterWrites = 40;
  platform::SetMediumFaults(floppy_, faults);
  EXPECT_NE(RunDrive(), 0);
  EXPECT_TRUE(Shown(kMsgFormattingWhileCopying));
  EXPECT_EQ(gState.payload.checksumComplete, 0);
}

// A failure switches formatting on from the failing track: that track alone when it is on head 1,
// then blocks of cylinders that end before each multiple of ten.
TEST_F(DiskRunTest, TrackThatFailsUntilFormattedStartsFormattingThere) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size());
  platform::MediumFaults faults;
  faults.failUntilFormatted = {{5, 1}};
  platform::SetMediumFaults(floppy_, faults);

  std::vector<uint32_t> formattedBeforeTrack;
  EXPECT_EQ(RunDrive([&](uint32_t) {
              formattedBeforeTrack.push_back(
                  static_cast<uint32_t>(GetMediumJournal(floppy_).formatted.size()));
            }),
            0);
  EXPECT_EQ(ReadFile(floppy_), image_);
  EXPECT_TRUE(Shown(kMsgFormattingWhileCopying));
  EXPECT_EQ(GetMediumJournal(floppy_).formatted, AllTracksFrom(5, 1));
  // Track 12 is (6, 0): it formats cylinders 6 to 9; track 20 is (10, 0): cylinders 10 to 19.
  EXPECT_EQ(formattedBeforeTrack[12], 1u);
  EXPECT_EQ(formattedBeforeTrack[13], 1u + 8u);
  EXPECT_EQ(formattedBeforeTrack[20], 9u);
  EXPECT_EQ(formattedBeforeTrack[21], 9u + 20u);
  EXPECT_EQ(formattedBeforeTrack[40], 29u);
}

// The read-back is compared with the track: a medium that does not hold what was written is a
// failed write, and the track is tried again with formatting.
TEST_F(DiskRunTest, ReadBackThatDiffersCountsAsAFailedWrite) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size());
  platform::MediumFaults faults;
  faults.corruptUntilFormatted = {{3, 0}};
  platform::SetMediumFaults(floppy_, faults);
  EXPECT_EQ(RunDrive(), 0);
  EXPECT_EQ(ReadFile(floppy_), image_);
  EXPECT_EQ(GetMediumJournal(floppy_).formatted, AllTracksFrom(3, 0));
}

TEST_F(DiskRunTest, TrackThatAlwaysFailsEndsWithWriteFault) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size());
  platform::MediumFaults faults;
  faults.alwaysFail = {{7, 0}};
  platform::SetMediumFaults(floppy_, faults);
  EXPECT_EQ(RunDrive(), kStatusWriteFault);
  EXPECT_EQ(gState.job.jobStatus, kStatusWriteFault);
  EXPECT_EQ(gState.payload.checksumComplete, 0);
  // Tried twice: once as it was, once formatted (with the rest of its block).
  const auto formatted = GetMediumJournal(floppy_).formatted;
  ASSERT_FALSE(formatted.empty());
  EXPECT_EQ(formatted.front(), (TrackAddress{7, 0}));
  EXPECT_EQ(formatted.size(), 6u);
}

TEST_F(DiskRunTest, StopDuringTheWriteLeavesTheRestUnwrittenAndReleasesTheDrive) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size(), 0x00);
  EXPECT_EQ(RunDrive([](uint32_t track) {
              if (track == 20) gState.job.cancelled = 1;
            }),
            kStatusStopped);
  const std::vector<uint8_t> after = ReadFile(floppy_);
  const size_t written = 20 * 18 * 512;
  EXPECT_TRUE(std::equal(image_.begin(), image_.begin() + written, after.begin()));
  EXPECT_TRUE(std::all_of(after.begin() + written, after.end(), [](uint8_t b) { return b == 0; }));
  // Released: another program can take the file now.
  int fd = open(floppy_.c_str(), O_RDONLY);
  EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  close(fd);
}

// The last track reached after the user stopped (or an error was kept in outcome) ends the image
// without completing the checksum, telling why.
TEST_F(DiskRunTest, LastTrackAfterAStopTellsWhy) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size());
  EXPECT_EQ(RunDrive([](uint32_t track) {
              if (track == 159) gState.job.outcome = kStatusWriteProtected;
            }),
            kStatusWriteProtected);
  EXPECT_TRUE(Shown(kMsgWriteError));
  EXPECT_EQ(gState.payload.checksumComplete, 0);
}

TEST_F(DiskRunTest, DriveTypesThatAreRefusedAreNeverOpened) {
  UseTableImage(kRow1440K);
  const struct {
    const char* spec;
    int32_t status;
  } cases[] = {
      {"C=fixed", kStatusNotRemovable},   {"C=remote", kStatusNotRemovable},
      {"C=cdrom", kStatusNotRemovable},   {"C=ramdisk", kStatusNotRemovable},
      {"C=none", kStatusNoDrive},         {"A=/tmp/elsewhere.img", kStatusNoDrive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    MapDrives(c.spec);
    std::strcpy(gState.options.targetDrive, "c:");
    EXPECT_EQ(RunDrive(), c.status);
    EXPECT_EQ(gState.drive.driveOpened, 0);
    EXPECT_EQ(gState.drive.deviceHandle, nullptr);
  }
}

// A medium that a file system or another program holds is not written under it.
TEST_F(DiskRunTest, MediumInUseIsRefused) {
  UseTableImage(kRow1440K);
  MakeFloppy(image_.size(), 0x33);
  const std::vector<uint8_t> before = ReadFile(floppy_);
  int holder = open(floppy_.c_str(), O_RDONLY);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(RunDrive(), kStatusNoRawAccess);
  EXPECT_TRUE(Shown(kMsgDriveInUse));
  EXPECT_EQ(ReadFile(floppy_), before);
  close(holder);

  MapDrives("A=" + dir_);  // a mounted medium's mount point
  EXPECT_EQ(RunDrive(), kStatusNoRawAccess);
  EXPECT_TRUE(Shown(kMsgDriveInUse));
}

TEST_F(DiskRunTest, ImageLargerThanTheMediumIsRefusedAndTheMediumLeftAlone) {
  UseTableImage(kRow1440K);
  Geometry large = gState.parser.geometry;
  large.totalSectors16 = 0;
  large.totalSectors32 = 16384;  // 8 MiB
  large.sectorsPerTrack = 32;
  large.heads = 2;
  large.cylinders = 256;
  UseGeometry(large);
  ASSERT_EQ(gState.drive.largeMedium, kLargeMediumFlag);

  MakeFloppy(4 << 20, 0x77);  // a 4 MiB medium
  const std::vector<uint8_t> before = ReadFile(floppy_);
  EXPECT_EQ(RunDrive(), kStatusImageTooLarge);
  EXPECT_EQ(ReadFile(floppy_), before);

  MakeFloppy(16 << 20, 0x77);  // a 16 MiB medium takes it, without formatting
  EXPECT_EQ(RunDrive(), 0);
  const std::vector<uint8_t> after = ReadFile(floppy_);
  ASSERT_EQ(after.size(), size_t{16} << 20);
  EXPECT_TRUE(std::equal(image_.begin(), image_.end(), after.begin()));
  EXPECT_EQ(after.back(), 0x77);
  EXPECT_FALSE(Shown(kMsgFormattingWhileCopying));
}

TEST_F(DiskRunTest, DisketteDriveRefusesMoreThan5760Sectors) {
  UseTableImage(kRow2880K);
  Geometry g = gState.parser.geometry;
  g.totalSectors16 = 5760 + 72;
  g.cylinders = 81;
  UseGeometry(g);
  MakeFloppy(2949120);
  EXPECT_EQ(RunDrive(), kStatusImageTooLarge);
}

}  // namespace
}  // namespace keld::testing
