// Splitting the command line into words and the options the words set.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "startup/command_line.h"
#include "core/restore_state.h"

namespace keld {
namespace {

// Split copies the line into a writable std::string because SplitCommandLine takes a char buffer,
// and it turns the word pointers into strings while that buffer is still alive.
std::vector<std::string> Split(const char* line) {
  std::string buffer = line;
  // The split returns at most 25 words, as the last check below shows, whatever kMaxWords is set
  // to.
  char* words[kMaxWords];
  const size_t n = SplitCommandLine(buffer.data(), words);
  return std::vector<std::string>(words, words + n);
}

TEST(CommandLine, SplitsOnSpacesOnly) {
  EXPECT_EQ(Split(""), std::vector<std::string>{});
  EXPECT_EQ(Split("   "), std::vector<std::string>{});
  EXPECT_EQ(Split("b:  /Q   /T3"), (std::vector<std::string>{"b:", "/Q", "/T3"}));
  // Quotes do not group words: the space inside "a b" still splits it, and each quote stays on its
  // word.
  EXPECT_EQ(Split(" \"a b\" c"), (std::vector<std::string>{"\"a", "b\"", "c"}));
  std::string many;
  // Thirty words w0 to w29, each followed by a space. Only the first 25 come back, so the last one
  // kept is w24.
  for (int k = 0; k < 30; ++k) many += "w" + std::to_string(k) + " ";
  const auto words = Split(many.c_str());
  ASSERT_EQ(words.size(), 25u);
  EXPECT_EQ(words.back(), "w24");
}

// Each test gets a fresh RestoreState, a new temporary directory and a drive map taken from
// KELD_DRIVES. TearDown undoes all three.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRestoreState();
    char tmpl[] = "/tmp/keld_options_XXXXXX";
    dir_ = mkdtemp(tmpl);
    // A and B map to image files in the temporary directory, C is fixed and D is remote. The
    // drive-word test relies on these types.
    setenv("KELD_DRIVES", ("A=" + dir_ + "/a.img,B=" + dir_ + "/b.img,C=fixed,D=remote").c_str(), 1);
    platform::RefreshDrives();
  }
  void TearDown() override {
    // An image file opened by a /D= word is closed before the state is reset.
    if (gState.imageFile != nullptr) std::fclose(gState.imageFile);
    ResetRestoreState();
    unsetenv("KELD_DRIVES");
    platform::RefreshDrives();
    std::filesystem::remove_all(dir_);
  }
  // The strings are kept in words_, so the char pointers handed to ApplyOptions point into storage
  // that outlives the call.
  void Apply(std::vector<std::string> words) {
    words_ = std::move(words);
    std::vector<char*> pointers;
    for (auto& w : words_) pointers.push_back(w.data());
    ApplyOptions(pointers.data(), pointers.size());
  }
  std::string dir_;
  std::vector<std::string> words_;
};

TEST_F(OptionsTest, EmptyCommandLineKeepsTheStartValues) {
  Apply({});
  EXPECT_STREQ(gState.targetDrive, "a:");
  EXPECT_EQ(gState.imageFile, nullptr);
  EXPECT_EQ(gState.quitDelaySeconds, 5);
  EXPECT_EQ(gState.driveFromCommandLine, 0);
}

TEST_F(OptionsTest, FlagsInEitherCaseAndWithEitherIntroducer) {
  struct Case {
    const char* word;
    // The expected helpRequested, forceFormat, quickStart and quitDelaySeconds after applying the
    // word alone. /T with no number or a negative one gives 0, and an unknown word keeps the start
    // values.
    int help, force, quick, delay;
  } cases[] = {
      {"/?", 1, 0, 0, 5}, {"-h", 1, 0, 0, 5}, {"/F", 0, 1, 0, 5}, {"-f", 0, 1, 0, 5},
      {"/q", 0, 0, 1, 5}, {"/T0", 0, 0, 0, 0}, {"/T", 0, 0, 0, 0}, {"-t12", 0, 0, 0, 12},
      {"/T-3", 0, 0, 0, 0}, {"/X", 0, 0, 0, 5}, {"xyz", 0, 0, 0, 5},
  };
  for (const Case& c : cases) {
    // Reset before each word, so a flag set by the previous case cannot carry over.
    ResetRestoreState();
    Apply({c.word});
    EXPECT_EQ(gState.helpRequested, c.help) << c.word;
    EXPECT_EQ(gState.forceFormat.load(), c.force) << c.word;
    EXPECT_EQ(gState.quickStart, c.quick) << c.word;
    EXPECT_EQ(gState.quitDelaySeconds, c.delay) << c.word;
  }
}

TEST_F(OptionsTest, ImageFileIsCreatedAtOnce) {
  for (const char* introducer : {"/d=", "-D="}) {
    ResetRestoreState();
    // introducer[1] is 'd' or 'D', so the two runs create different files: "outd.img" and
    // "outD.img".
    const std::string path = dir_ + "/out" + introducer[1] + ".img";
    Apply({std::string(introducer) + path});
    EXPECT_STREQ(gState.imageFileName, path.c_str());
    ASSERT_NE(gState.imageFile, nullptr);
    std::fclose(gState.imageFile);
    gState.imageFile = nullptr;
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0);
  }
  for (const char* ignored : {"/D=", "/D"}) {
    ResetRestoreState();
    Apply({ignored});
    EXPECT_EQ(gState.imageFileName, nullptr) << ignored;
  }
  // A file that cannot be created leaves the name, so that the run can say which file it was.
  ResetRestoreState();
  // The "missing" directory does not exist, so the file cannot be created.
  Apply({"/D=" + dir_ + "/missing/out.img"});
  EXPECT_NE(gState.imageFileName, nullptr);
  EXPECT_EQ(gState.imageFile, nullptr);
}

TEST_F(OptionsTest, DriveWordsByDriveType) {
  Apply({"b:"});
  EXPECT_STREQ(gState.targetDrive, "b:");
  EXPECT_EQ(gState.driveFromCommandLine, 1);
  for (const char* refused : {"c:", "d:", "q:"}) {
    ResetRestoreState();
    Apply({refused});
    // A refused drive clears the letter but keeps the colon, and driveFromCommandLine stays 0.
    EXPECT_EQ(gState.targetDrive[0], '\0') << refused;
    EXPECT_EQ(gState.targetDrive[1], ':') << refused;
    EXPECT_EQ(gState.driveFromCommandLine, 0) << refused;
  }
}

}  // namespace
}  // namespace keld
