// The pieces written behind the caller: whatever the sizes sent (whole pieces, a short last one, a
// short one first that no direct write can take), the file holds exactly the bytes sent, in
// order; a failed write is reported by the next Send and by Finish, and nothing is written after.
#include "platform/os/background_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/replacing_file.h"
#include "tests/support/test_support.h"

namespace {

constexpr size_t kPiece = platform::BackgroundWriter::kPieceBytes;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(BackgroundWriterTest, TheFileHoldsEverySentByteInOrder) {
  const struct {
    const char* name;
    std::vector<size_t> sends;
  } cases[] = {
      {"nothing", {}},
      {"whole pieces", {kPiece, kPiece, kPiece}},
      {"a short last piece", {kPiece, kPiece, 12345}},
      {"a short piece first", {1000, kPiece, kPiece / 2}},
      {"a diskette", {kPiece, 1474560 - kPiece}},
  };
  keld::testing::TemporaryFolder folder("keld_background_writer");
  for (const auto& c : cases) {
    const std::string target = folder.path() + "/image.img";
    std::vector<uint8_t> expected;
    platform::ReplacingFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, &error)) << error;
    {
      platform::BackgroundWriter writer(&file);
      uint32_t seed = 7;
      for (size_t bytes : c.sends) {
        const std::vector<uint8_t> chunk = keld::testing::PseudoRandomBytes(bytes, seed++);
        ASSERT_NE(writer.Piece(), nullptr);
        std::memcpy(writer.Piece(), chunk.data(), bytes);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        ASSERT_TRUE(writer.Send(bytes, &error)) << c.name << ": " << error;
      }
      ASSERT_TRUE(writer.Finish(&error)) << c.name << ": " << error;
    }
    ASSERT_TRUE(file.Commit(platform::ReplacingFile::kKeepMode, &error)) << c.name << ": " << error;
    EXPECT_TRUE(ReadAll(target) == expected) << c.name;
  }
}

TEST(BackgroundWriterTest, AFailedWriteIsReportedAndEndsTheWriting) {
  platform::ReplacingFile file;
  std::string error;
  ASSERT_TRUE(file.Open("/dev/full", &error)) << error;  // a device that takes no byte
  platform::BackgroundWriter writer(&file);
  ASSERT_NE(writer.Piece(), nullptr);
  std::memset(writer.Piece(), 0xF6, kPiece);
  EXPECT_TRUE(writer.Send(kPiece, &error));  // on its way: the failure shows on the next call
  EXPECT_FALSE(writer.Send(kPiece, &error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(writer.Finish(&error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
