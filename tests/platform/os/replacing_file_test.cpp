// The replacing output file: what it refuses, and that it never puts in place a file that holds
// anything but what was written through it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/os/replacing_file.h"
#include "tests/support/test_support.h"

namespace {

class ReplacingFileTest : public ::testing::Test {
 protected:
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
  keld::testing::TemporaryFolder folder_{"keld_replacing"};
  const std::string dir_ = folder_.path();
};

// Bytes that reach the temporary file by another way (a console line written to a descriptor
// that the file took over) must stop the replacement.
TEST_F(ReplacingFileTest, AFileHoldingMoreThanWasWrittenIsNotPutInPlace) {
  const std::string target = dir_ + "/o.img";
  std::ofstream(target) << "old";
  platform::ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(target, &error)) << error;
  const uint8_t image[4] = {1, 2, 3, 4};
  ASSERT_TRUE(file.Append(image, sizeof image, &error)) << error;
  std::string temporary;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    if (entry.path().filename().string()[0] == '.') temporary = entry.path();
  }
  ASSERT_FALSE(temporary.empty());
  std::ofstream(temporary, std::ios::app) << "Label text";
  EXPECT_FALSE(file.Commit(platform::ReplacingFile::kKeepMode, &error));
  EXPECT_NE(error.find("not the 4 written"), std::string::npos) << error;
  file.Discard();
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Entries(), 1u) << "the temporary file is gone";
}

// Positions written out of order count too: only the stranger's bytes are refused.
TEST_F(ReplacingFileTest, OverwrittenPositionsCountAsWritten) {
  const std::string target = dir_ + "/o.img";
  platform::ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open(target, &error)) << error;
  const uint8_t bytes[4] = {'a', 'b', 'c', 'd'};
  ASSERT_TRUE(file.Append(bytes, 2, &error));
  ASSERT_TRUE(file.Overwrite(6, bytes, 4, &error));
  ASSERT_TRUE(file.Append(bytes + 2, 2, &error));
  ASSERT_TRUE(file.Commit(0644, &error)) << error;
  EXPECT_EQ(Read(target), std::string("abcd\0\0abcd", 10));
}

TEST_F(ReplacingFileTest, PipesAreRefusedWithoutWaitingForAReader) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  platform::ReplacingFile file;
  std::string error;
  EXPECT_FALSE(file.Open(fifo, &error));
  EXPECT_NE(error.find("pipe"), std::string::npos) << error;
  EXPECT_EQ(Entries(), 1u);
}

}  // namespace
