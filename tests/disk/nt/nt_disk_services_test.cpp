// The NT disk services on virtual floppies: track formatting with the neutral boot sector and the
// re-opened volume, media types, the extended request, and the count of readable sectors.
#include <sys/file.h>

#include <fcntl.h>

#include "disk/nt/nt_disk_services.h"
#include "tests/support/disk_test_support.h"

namespace keld::testing {
namespace {

using platform::TrackAddress;

// OpenA opens a: through the NT path and locks it. It also sets the track size and a zeroed verify
// buffer from the image geometry, both of which FormatTrack and the track transfers use.
class NtDiskServicesTest : public DiskRunTest {
 protected:
  void OpenA() {
    gState.drive.deviceHandle = nt::OpenNtVolume("a:");
    ASSERT_NE(gState.drive.deviceHandle, nullptr);
    ASSERT_TRUE(gState.drive.deviceHandle->Lock());
    // For the 1.44 MB row this is 18 × 512 = 9216 bytes, the stride of each track in the file.
    gState.parser.trackBytes = static_cast<uint16_t>(gState.parser.geometry.sectorsPerTrack * gState.parser.geometry.bytesPerSector);
    gState.parser.verifyBuffer = static_cast<uint8_t*>(std::calloc(gState.parser.trackBytes, 1));
  }
  // A non-blocking exclusive lock taken through a fresh descriptor fails only if another
  // descriptor holds one. Returning !free therefore means the volume's lock is in place.
  bool HeldByUs() {
    int fd = open(floppy_.c_str(), O_RDONLY);
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return !free;
  }
};

TEST_F(NtDiskServicesTest, FirstTrackGetsTheNeutralBootSectorAndTheVolumeIsTakenAgain) {
  UseTableImage(kRow1440K);
  // The file starts empty, and formatting the first track grows it to the full 1474560 bytes, as
  // checked below.
  MakeFloppy(0);  // unformatted
  platform::SetMediumFaults(floppy_, {});
  OpenA();
  platform::Volume* before = gState.drive.deviceHandle;

  // The first argument is the head and the second the cylinder: the journal below shows (0, 0) and
  // then (1, 0) recorded as cylinder 0 heads 0 and 1.
  EXPECT_EQ(nt::FormatTrack(0, 0), 0);
  EXPECT_EQ(gState.job.lastResult, 0);
  const std::vector<uint8_t> disk = ReadFile(floppy_);
  ASSERT_EQ(disk.size(), 1474560u);
  // 512, 1, 1, 2, 224, 2880, F0h, 9, 18, 2
  const uint8_t bpb[] = {0x00, 0x02, 1, 0x01, 0x00, 2, 224, 0, 0x40, 0x0B, 0xF0, 9, 0, 18, 0, 2, 0};
  // The boot parameters start at offset 11, right after the jump and the name field.
  EXPECT_TRUE(std::equal(std::begin(bpb), std::end(bpb), disk.begin() + 11));
  EXPECT_EQ(disk[38], 0x29);
  EXPECT_EQ(std::string(disk.begin() + 43, disk.begin() + 62), "           FAT     ");
  EXPECT_EQ(disk[510], 0x55);
  EXPECT_EQ(disk[511], 0xAA);
  EXPECT_EQ(disk[0], 0);
  EXPECT_EQ(disk[512], 0xF6);  // the rest of the track holds the format's fill byte
  // Offset 9216 is the first byte of cylinder 0 head 1, one track of 18 × 512 bytes in.
  EXPECT_EQ(disk[9216], 0x00);  // tracks not yet formatted are untouched
  EXPECT_NE(gState.drive.deviceHandle, nullptr);
  (void)before;
  EXPECT_TRUE(HeldByUs());  // locked again after the re-open

  EXPECT_EQ(nt::FormatTrack(1, 0), 0);
  // Formatting head 1 of cylinder 0 now fills that track with the fill byte too.
  EXPECT_EQ(ReadFile(floppy_)[9216], 0xF6);
  EXPECT_EQ(platform::GetMediumJournal(floppy_).formatted,
            (std::vector<TrackAddress>{{0, 0}, {0, 1}}));
}

TEST_F(NtDiskServicesTest, TwentyOneSectorTracksUseTheExtendedRequest) {
  UseTableImage(kRow1440K);
  Geometry g = gState.parser.geometry;
  g.sectorsPerTrack = 21;
  g.totalSectors16 = 3360;
  UseGeometry(g);
  MakeFloppy(0);
  OpenA();
  // Formatting head 1 of cylinder 79, the last track, grows the empty file to 80 cylinders × 2
  // heads × 21 sectors × 512 bytes = 1720320 bytes.
  EXPECT_EQ(nt::FormatTrack(1, 79), 0);
  EXPECT_EQ(ReadFile(floppy_).size(), 80u * 2 * 21 * 512);  // the 1.68 MB format
}

TEST_F(NtDiskServicesTest, MediaTypeComesFromTheImageGeometry) {
  const struct {
    uint16_t heads, cylinders, sectorsPerTrack, bytesPerSector;
    uint32_t mediaType;
  } cases[] = {
      {1, 40, 8, 512, platform::kMediaF5_160_512},  {1, 40, 9, 512, platform::kMediaF5_180_512},
      {2, 40, 8, 512, platform::kMediaF5_320_512},  {2, 40, 9, 512, platform::kMediaF5_360_512},
      {2, 80, 9, 512, platform::kMediaF3_720_512},  {2, 80, 15, 512, platform::kMediaF5_1Pt2_512},
      {2, 80, 18, 512, platform::kMediaF3_1Pt44_512}, {2, 80, 21, 512, platform::kMediaF3_1Pt44_512},
      {2, 80, 36, 512, platform::kMediaF3_2Pt88_512},
      // Outside the table: no media type, so no format request.
      {2, 80, 10, 512, platform::kMediaUnknown},    {1, 40, 18, 512, platform::kMediaUnknown},
      {2, 80, 18, 1024, platform::kMediaUnknown},   {64, 100, 32, 512, platform::kMediaUnknown},
  };
  for (const auto& c : cases) {
    gState.parser.geometry.heads = c.heads;
    // The cylinder count comes from parser.cylinderCount, not from geometry.cylinders.
    gState.parser.cylinderCount = c.cylinders;
    gState.parser.geometry.sectorsPerTrack = c.sectorsPerTrack;
    gState.parser.geometry.bytesPerSector = c.bytesPerSector;
    EXPECT_EQ(nt::MediaTypeForImage(), c.mediaType)
        << c.heads << " heads, " << c.cylinders << " cylinders, " << c.sectorsPerTrack << " sectors";
  }
}

// A layout no media type names cannot be asked for: the system's error for such a request.
TEST_F(NtDiskServicesTest, FormatRequestThatCannotBeMadeReturnsTheSystemError) {
  // Ten sectors per track over 80 cylinders and 2 heads gives 1600 sectors, a layout with no media
  // type in the table above.
  UseTableImage(kRow1440K);
  Geometry g = gState.parser.geometry;
  g.sectorsPerTrack = 10;
  g.totalSectors16 = 1600;
  UseGeometry(g);
  MakeFloppy(1474560, 0x11);
  OpenA();
  EXPECT_EQ(nt::FormatTrack(1, 3), static_cast<int32_t>(platform::kErrorInvalidParameter));
  // The failed request leaves every byte of the medium at its 0x11 fill.
  EXPECT_EQ(ReadFile(floppy_), std::vector<uint8_t>(1474560, 0x11));
}

TEST_F(NtDiskServicesTest, ProbeCountsTheReadableSectors) {
  UseTableImage(kRow1440K);
  const struct {
    const char* name;
    int64_t bytes;  // -1: no file, an empty drive
    uint32_t sectors;
  } cases[] = {
      {"1.44 MB", 1474560, 2880},
      {"a part sector at the end", 1474560 + 100, 2880},
      {"unformatted", 0, 0},
      {"empty drive", -1, 0},
  };
  // Whole sectors only: 100 trailing bytes add nothing. An empty file and a missing file both
  // count 0, yet OpenNtVolume still returns a volume for them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed first, so the empty-drive case really has no file and the other cases
    // start from their own size.
    std::remove(floppy_.c_str());
    if (c.bytes >= 0) MakeFloppy(static_cast<size_t>(c.bytes));
    platform::Volume* volume = nt::OpenNtVolume("a:");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(ProbeMediumSize(volume), c.sectors);
    platform::CloseVolume(volume);
  }
}

TEST_F(NtDiskServicesTest, TrackTransfersUseTheImageLayout) {
  UseTableImage(kRow1440K);
  MakeFloppy(1474560, 0);
  OpenA();
  std::vector<uint8_t> track(18 * 512, 0xAB);
  // Cylinder 1, head 1 lies at track 3 of the image's layout.
  EXPECT_EQ(nt::NtTrackIo(gState.drive.deviceHandle, track.data(), 1, 1, 18, 512, nt::kTrackWrite), 0);
  const std::vector<uint8_t> disk = ReadFile(floppy_);
  // Track 3 covers bytes 3 × 9216 = 27648 to 36863. The byte on each side of it stays 0, so
  // exactly one track was written.
  EXPECT_EQ(disk[3 * 9216 - 1], 0);
  EXPECT_EQ(disk[3 * 9216], 0xAB);
  EXPECT_EQ(disk[4 * 9216 - 1], 0xAB);
  EXPECT_EQ(disk[4 * 9216], 0);
  std::vector<uint8_t> back(18 * 512);
  EXPECT_EQ(nt::NtTrackIo(gState.drive.deviceHandle, back.data(), 1, 1, 18, 512, nt::kTrackRead), 0);
  EXPECT_EQ(back, track);
  // Past the end of the medium nothing is transferred.
  EXPECT_EQ(nt::NtTrackIo(gState.drive.deviceHandle, back.data(), 0, 80, 18, 512, nt::kTrackRead), -1);
  EXPECT_EQ(nt::NtTrackIo(gState.drive.deviceHandle, track.data(), 0, 80, 18, 512, nt::kTrackWrite), -1);
}

}  // namespace
}  // namespace keld::testing
