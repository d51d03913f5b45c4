// The drive map: letters from KELD_DRIVES, their types, and the drive that holds our own file.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <string>

#include "platform/media/drives.h"
#include "tests/support/test_support.h"

namespace {

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates an empty file that exists on disk; the tests map letters to it as a diskette image.
    image_ = dir_ + "/blank.img";
    std::FILE* f = std::fopen(image_.c_str(), "wb");
    std::fclose(f);
  }
  void TearDown() override {
    // Unsetting the variable alone changes nothing: the map is only read again by RefreshDrives.
    // Without this refresh, one test's letters would stay visible to the next test.
    unsetenv("KELD_DRIVES");
    platform::RefreshDrives();
  }
  void Map(const std::string& spec) {
    // The overwrite flag 1 makes each call replace the whole earlier spec rather than add to it.
    setenv("KELD_DRIVES", spec.c_str(), 1);
    platform::RefreshDrives();
  }
  keld::testing::TemporaryFolder folder_{"keld_drives"};
  // Members start in the order they are declared, so folder_ already exists when dir_ reads its
  // path.
  const std::string dir_ = folder_.path();
  std::string image_;
};

TEST_F(DrivesTest, TypesComeFromTheVariableAndOnlyItsLettersExist) {
  // The spec mixes forms on purpose: a lower-case letter b naming a file that does not exist, kind
  // keywords, a directory H, the bare item junk, an empty I=, and the character device /dev/null.
  Map("A=" + image_ + ",b=" + dir_ + "/missing.img,C=fixed,D=remote,E=cdrom,F=ramdisk,G=none,"
      "H=" + dir_ + ",junk,I=,J=/dev/null");
  // A directory (H) counts as removable, a character device (J) as unknown, and I= as unmapped. A
  // letter the spec never names, a digit, or an empty root gives kDriveNoRootDir. Roots match in
  // either case, with or without a trailing backslash.
  const struct {
    const char* root;
    uint32_t type;
  } cases[] = {
      {"A:", platform::kDriveRemovable},   {"a:\\", platform::kDriveRemovable},
      {"b:", platform::kDriveRemovable},   {"C:", platform::kDriveFixed},
      {"d:", platform::kDriveRemote},      {"E:", platform::kDriveCdrom},
      {"F:", platform::kDriveRamdisk},     {"G:", platform::kDriveNoRootDir},
      {"H:", platform::kDriveRemovable},   {"I:", platform::kDriveNoRootDir},
      {"J:", platform::kDriveUnknown},     {"K:", platform::kDriveNoRootDir},
      {"Z:", platform::kDriveNoRootDir},   {"1:", platform::kDriveNoRootDir},
      {"", platform::kDriveNoRootDir},
  };
  // Streaming c.root names the failing root in the message.
  for (const auto& c : cases) EXPECT_EQ(platform::GetDriveType(c.root), c.type) << c.root;

  EXPECT_EQ(platform::DriveMediumPath('a'), image_);
  EXPECT_TRUE(platform::DriveIsVirtual('A'));
  EXPECT_TRUE(platform::DriveIsVirtual('B'));  // a missing file: a drive with no diskette
  // H has a removable type but is not virtual, because it maps a directory rather than an image
  // file.
  EXPECT_FALSE(platform::DriveIsVirtual('H'));
  EXPECT_EQ(platform::DriveMediumPath('C'), "");
}

// Each mapped letter with what stands behind it; each malformed item named, not dropped in silence.
TEST_F(DrivesTest, DescriptionListsEveryLetterAndMalformedItemsAreNamed) {
  // Capture starts before Map so that the warnings printed while the spec is parsed land in
  // `warnings`.
  testing::internal::CaptureStderr();
  // A is given twice and the spec ends with a trailing comma. The description must still list A
  // once, and must leave out junk, 7=x and I=.
  Map("A=" + image_ + ",C=fixed,junk,7=x,I=,D=" + dir_ + ",A=" + image_ + ",Z=/dev/null,");
  const std::string warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(platform::DescribeDrives(),
            "A:  " + image_ + " (virtual floppy)\n"
            "C:  fixed disk (never written)\n"
            "D:  " + dir_ + " (directory of a mounted medium)\n"
            "Z:  /dev/null (unknown drive)\n");
  for (const char* item : {"'junk' is not LETTER=path", "'7=x' is not LETTER=path", "'I=' names no path",
                           "gives its letter a second time"}) {
    EXPECT_NE(warnings.find(item), std::string::npos) << item << " in: " << warnings;
  }
  // An empty spec maps no letter, so the description is the empty string.
  Map("");
  EXPECT_EQ(platform::DescribeDrives(), "");
}

TEST_F(DrivesTest, ChangesTakeEffectOnRefresh) {
  Map("A=" + image_);
  EXPECT_EQ(platform::GetDriveType("B:"), platform::kDriveNoRootDir);
  // Each refresh replaces the map as a whole: once only B is mapped, A reads as unmapped.
  Map("B=" + image_);
  EXPECT_EQ(platform::GetDriveType("A:"), platform::kDriveNoRootDir);
  EXPECT_EQ(platform::GetDriveType("B:"), platform::kDriveRemovable);
}

TEST_F(DrivesTest, ModuleFileNameIsTheRealPathAndIsCutSafely) {
  char full[PATH_MAX];
  // The returned length is the path's length, with no terminator counted.
  uint32_t length = platform::GetModuleFileName(full, sizeof full);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(full[0], '/');
  EXPECT_EQ(access(full, R_OK), 0);
  char small[5];
  // With a 5-byte buffer, the call keeps 4 characters plus a terminator and returns 4. The cut
  // path is the start of the full one.
  EXPECT_EQ(platform::GetModuleFileName(small, sizeof small), 4u);
  EXPECT_EQ(std::string(small), std::string(full, 4));
}

TEST_F(DrivesTest, OwnDriveIsTheDirectoryOrDeviceThatHoldsTheProgram) {
  char own[PATH_MAX];
  platform::GetModuleFileName(own, sizeof own);
  std::string ownDir(own);
  // Everything before the last '/' is the directory that holds the program.
  ownDir = ownDir.substr(0, ownDir.rfind('/'));

  Map("A=" + image_ + ",C=" + dir_);
  EXPECT_EQ(platform::OwnDriveLetter(), 0);  // neither holds the program

  // D maps the program's own directory, so OwnDriveLetter finds it even though A comes first.
  Map("A=" + image_ + ",D=" + ownDir);
  EXPECT_EQ(platform::OwnDriveLetter(), 'D');

  // The device that holds the file system of the program, found through its device number.
  struct stat st {};
  ASSERT_EQ(stat(own, &st), 0);
  char sysLink[64];
  // sysfs links /sys/dev/block/MAJOR:MINOR to the block device's entry. Resolving that link makes
  // its last component the device name, such as sda1, which becomes /dev/sda1.
  std::snprintf(sysLink, sizeof sysLink, "/sys/dev/block/%u:%u", major(st.st_dev), minor(st.st_dev));
  char resolved[PATH_MAX];
  // Programs on file systems with no block device, such as tmpfs or overlay, cannot reach this
  // case.
  if (realpath(sysLink, resolved) == nullptr) GTEST_SKIP() << "the program lies on no block device";
  std::string node = std::string("/dev/") + (std::strrchr(resolved, '/') + 1);
  struct stat nodeSt {};
  // The /dev node can be absent even when sysfs knows the device, for example inside a container.
  if (stat(node.c_str(), &nodeSt) != 0) GTEST_SKIP() << node << " has no device node";
  // E maps the device node, not a directory, so the match must come from the device number of the
  // program's file.
  Map("A=" + image_ + ",E=" + node);
  EXPECT_EQ(platform::OwnDriveLetter(), 'E');
}

}  // namespace
