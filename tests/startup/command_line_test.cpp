// The command line's words: how they are screened and the options they set.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/drives.h"
#include "startup/command_line.h"
#include "core/restore_state.h"
#include "records/image_file_output.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRestoreState();
    // Names four drives in the temporary folder and beyond it: A and B as image files there, C as
    // fixed and D as remote. RefreshDrives rereads the variable.
    setenv("KELD_DRIVES", ("A=" + dir_ + "/a.img,B=" + dir_ + "/b.img,C=fixed,D=remote").c_str(), 1);
    platform::RefreshDrives();
  }
  void TearDown() override {
    ResetRestoreState();
    // The variable is removed and the list reread, so that the next test does not inherit these
    // drives.
    unsetenv("KELD_DRIVES");
    platform::RefreshDrives();
  }
  void Apply(std::vector<std::string> words) {
    // The words are kept in a member, so the char pointers handed to ApplyOptions stay valid for
    // the rest of the test.
    words_ = std::move(words);
    std::vector<char*> pointers;
    for (auto& w : words_) pointers.push_back(w.data());
    ApplyOptions(pointers.data(), pointers.size());
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  static std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
      std::fclose(f);
    }
    return text;
  }
  static size_t FilesIn(const std::string& dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) n += e->d_name[0] != '.' || std::strlen(e->d_name) > 2;
      closedir(d);
    }
    return n;
  }
  static std::string AnyBlockDevice() {
    // Used only when a block node cannot be made in the temporary folder; the first path that
    // exists and is a block device wins.
    for (const char* path : {"/dev/loop0", "/dev/sda", "/dev/vda", "/dev/nvme0n1", "/dev/ram0"}) {
      struct stat st {};
      if (stat(path, &st) == 0 && S_ISBLK(st.st_mode)) return path;
    }
    return {};
  }
  keld::testing::TemporaryFolder folder_{"keld_options"};
  // Declared after folder_, so the folder is created before its path is read.
  const std::string dir_ = folder_.path();
  std::vector<std::string> words_;
};

TEST_F(OptionsTest, EmptyCommandLineKeepsTheStartValues) {
  Apply({});
  EXPECT_STREQ(gState.options.targetDrive, "a:");
  EXPECT_EQ(gState.imageOutput.imageFile, nullptr);
  EXPECT_EQ(gState.options.quitDelaySeconds, 5);
  EXPECT_EQ(gState.options.driveFromCommandLine, 0);
}

TEST_F(OptionsTest, FlagsInEitherCaseAndWithEitherIntroducer) {
  struct Case {
    const char* word;
    int help, force, quick, delay;
  } cases[] = {
      {"/?", 1, 0, 0, 5}, {"-h", 1, 0, 0, 5}, {"/F", 0, 1, 0, 5}, {"-f", 0, 1, 0, 5},
      {"/q", 0, 0, 1, 5}, {"/T0", 0, 0, 0, 0}, {"/T", 0, 0, 0, 0}, {"-t12", 0, 0, 0, 12},
      {"/T-3", 0, 0, 0, 0}, {"/X", 0, 0, 0, 5}, {"xyz", 0, 0, 0, 5},
      // Milliseconds of the wait fit in 32 bits only up to here; longer is cut, never wrapped.
      {"/T4294967", 0, 0, 0, 4294967}, {"/T4294968", 0, 0, 0, 4294967},
      {"/T99999999999999999999", 0, 0, 0, 4294967}, {"/T-99999999999999999999", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The state is reset for each case, since every Apply adds to what the earlier ones set.
    ResetRestoreState();
    Apply({c.word});
    EXPECT_EQ(gState.options.helpRequested, c.help) << c.word;
    EXPECT_EQ(gState.drive.forceFormat.load(), c.force) << c.word;
    EXPECT_EQ(gState.options.quickStart, c.quick) << c.word;
    EXPECT_EQ(gState.options.quitDelaySeconds, c.delay) << c.word;
  }
}

TEST_F(OptionsTest, IntegrityCheckInEitherCaseAndWithEitherIntroducer) {
  for (const char* word : {"/I", "-i", "/i", "-I"}) {
    ResetRestoreState();
    Apply({word});
    EXPECT_EQ(gState.options.integrityCheck, 1) << word;
  }
  ResetRestoreState();
  // "i:" carries no introducer, so it does not set the integrity check.
  Apply({"/Q", "i:"});
  EXPECT_EQ(gState.options.integrityCheck, 0);
}

// The named file is not touched at start-up: a temporary file beside it takes the image, and a
// word that names no file, or names a medium, is refused rather than turned into a drive run.
TEST_F(OptionsTest, ImageFileWordOpensATemporaryFileBesideTheTarget) {
  for (const char* introducer : {"/d=", "-D="}) {
    ResetRestoreState();
    // introducer[1] is 'd' or 'D', so each pass uses its own file.
    const std::string path = dir_ + "/out" + introducer[1] + ".img";
    WriteFile(path, "old content");
    // Counted before, so the temporary file shows as exactly one more entry.
    const size_t before = FilesIn(dir_);
    Apply({std::string(introducer) + path});
    EXPECT_STREQ(gState.imageOutput.imageFileName, path.c_str());
    EXPECT_NE(gState.imageOutput.imageFile, nullptr);
    EXPECT_EQ(ReadFile(path), "old content") << introducer;
    EXPECT_EQ(FilesIn(dir_), before + 1) << "the temporary file beside the target";
    // Resetting must drop the temporary file and leave the named file's content as it was.
    ResetRestoreState();
    EXPECT_EQ(ReadFile(path), "old content");
    EXPECT_EQ(FilesIn(dir_), before) << "the temporary file is gone";
  }
  const size_t before = FilesIn(dir_);
  const struct {
    std::string word;
    int problem;
  } refused[] = {
      {"/D=", kImageFileUnnamed},
      {"/D", kImageFileUnnamed},
      {"-d", kImageFileUnnamed},
      {"/Dout.img", kImageFileUnnamed},
      {"/D=" + dir_ + "/missing/out.img", kImageFileCannotOpen},
      {"/D=" + dir_, kImageFileCannotOpen},
  };
  for (const auto& c : refused) {
    ResetRestoreState();
    Apply({c.word});
    EXPECT_NE(gState.imageOutput.imageFileName, nullptr) << c.word;  // kept, so that the run can name it
    EXPECT_EQ(gState.imageOutput.imageFile, nullptr) << c.word;
    EXPECT_EQ(gState.imageOutput.imageFileProblem, c.problem) << c.word;
  }
  EXPECT_EQ(FilesIn(dir_), before) << "a refused word creates nothing";
}

TEST_F(OptionsTest, BlockDeviceIsRefusedAsImageFile) {
  std::string device = dir_ + "/blockdev";
  // When a block node cannot be made here, an existing block device is looked for instead; the
  // test is skipped if there is none.
  if (mknod(device.c_str(), S_IFBLK | 0600, makedev(7, 250)) != 0) {
    device = AnyBlockDevice();
    if (device.empty()) GTEST_SKIP() << "no block device node can be made or found here";
  }
  Apply({"/D=" + device});
  EXPECT_EQ(gState.imageOutput.imageFile, nullptr);
  EXPECT_EQ(gState.imageOutput.imageFileProblem, kImageFileBlockDevice);
  ResetRestoreState();
  Apply({"/D=/dev/null"});  // a character device holds nothing to lose
  EXPECT_NE(gState.imageOutput.imageFile, nullptr);
}

TEST_F(OptionsTest, ProgramItselfAndPipesAreRefusedAsImageFile) {
  // /proc/self/exe names the running test program itself.
  Apply({"/D=/proc/self/exe"});
  EXPECT_EQ(gState.imageOutput.imageFile, nullptr);
  EXPECT_EQ(gState.imageOutput.imageFileProblem, kImageFileIsProgram);
  ResetRestoreState();
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Apply({"/D=" + fifo});  // no reader: opening it would wait for ever
  EXPECT_EQ(gState.imageOutput.imageFile, nullptr);
  EXPECT_EQ(gState.imageOutput.imageFileProblem, kImageFileCannotOpen);
  // The stored reason must mention the pipe.
  EXPECT_NE(std::strstr(gState.imageOutput.imageFileReason, "pipe"), nullptr) << gState.imageOutput.imageFileReason;
}

// --help, -h and --version wherever they stand; words past the 25th named, and refused when one
// of them could have changed what the run writes; unknown words named.
TEST(CommandLine, ScreensTheWholeLineFirst) {
  const std::string x24 = [] {
    std::string s;
    // 24 words of "x", so "/Q" that follows is the 25th word and everything after it is past the
    // limit.
    for (int k = 0; k < 24; ++k) s += "x ";
    return s;
  }();
  struct Case {
    std::string line;
    CommandLineVerdict verdict;
    const char* note;  // a part of what standard error must show, or "" for nothing at all
  } cases[] = {
      {"b: /Q /T3 /D=o.img /F /? -q /I", kCommandLineRun, ""},
      {"--help", kCommandLineUsage, ""},
      {"/Q -h", kCommandLineUsage, ""},
      {x24 + "/Q /D=o.img --help", kCommandLineUsage, ""},
      {"/Q --version", kCommandLineVersion, ""},
      {"/Q --versio", kCommandLineRun, "'--versio' is neither an option nor a drive; it is ignored"},
      {"/Q abc /Z -", kCommandLineRun, "'/Z' is neither"},
      {x24 + "/Q /D=late.img", kCommandLineRefused, "these are not: /D=late.img"},
      {x24 + "/Q b:", kCommandLineRefused, "an option or a drive is among them"},
      {x24 + "/Q late", kCommandLineRun, "these are not: late"},
  };
  for (Case& c : cases) {
    std::vector<std::string> words;
    for (size_t at = 0; at < c.line.size();) {
      // Splits on single spaces; the last word runs to the end of the line when no space follows.
      const size_t end = c.line.find(' ', at);
      words.push_back(c.line.substr(at, end - at));
      at = end == std::string::npos ? c.line.size() : end + 1;
    }
    std::vector<char*> pointers;
    for (auto& w : words) pointers.push_back(w.data());
    ::testing::internal::CaptureStderr();
    const CommandLineVerdict verdict = ScreenWords(pointers.data(), pointers.size());
    const std::string notes = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(verdict, c.verdict) << c.line;
    if (*c.note == '\0') {
      EXPECT_EQ(notes, "") << c.line;
    } else {
      EXPECT_NE(notes.find(c.note), std::string::npos) << c.line << ": " << notes;
    }
  }
}

TEST_F(OptionsTest, DriveWordsByDriveType) {
  // Every named drive stays the target: one that is not removable is refused when it is opened,
  // never replaced by the first drive of the list.
  for (const char* word : {"b:", "c:", "d:", "q:"}) {
    ResetRestoreState();
    Apply({word});
    EXPECT_STREQ(gState.options.targetDrive, word);
    EXPECT_EQ(gState.options.driveFromCommandLine, 1) << word;
  }
}

}  // namespace
}  // namespace keld
