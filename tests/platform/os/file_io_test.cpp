// The file service under keldpack: what a name stands for, reads that end early only at the end of
// the file, scratch files that leave no name behind, and opens that never wait on a pipe.
#include "platform/os/file_io.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace platform {
namespace {

// Write gives each test a file of exactly the given bytes. The unnamed ofstream is flushed and
// closed at the end of its statement, before the path is returned.
class FileIoTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  keld::testing::TemporaryFolder folder_{"keld_file_io"};
  const std::string dir_ = folder_.path();
};

TEST_F(FileIoTest, KindsOfWhatANameStandsFor) {
  const std::string file = Write("file", "12345");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  // The target "file" is relative, so it resolves against the link's own folder and points at the
  // file written above.
  ASSERT_EQ(symlink("file", (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir_ + "/dangling").c_str()), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir_ + "/socket";
  // Strictly less than sun_path's size leaves room for the terminating zero, since address starts
  // zeroed.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // followed is what StatusOf reports after following links; itself is what LinkStatusOf reports
  // for the name. A bound Unix socket counts as kPipe too.
  const struct {
    std::string path;
    FileKind followed;
    FileKind itself;
  } cases[] = {
      {file, FileKind::kRegular, FileKind::kRegular},
      {dir_, FileKind::kDirectory, FileKind::kDirectory},
      {dir_ + "/fifo", FileKind::kPipe, FileKind::kPipe},
      {socketPath, FileKind::kPipe, FileKind::kPipe},
      {"/dev/null", FileKind::kCharacterDevice, FileKind::kCharacterDevice},
      {dir_ + "/link", FileKind::kRegular, FileKind::kSymbolicLink},
      {dir_ + "/dangling", FileKind::kAbsent, FileKind::kSymbolicLink},
      {dir_ + "/missing", FileKind::kAbsent, FileKind::kAbsent},
      {file + "/below", FileKind::kUnknown, FileKind::kUnknown},  // ENOTDIR: not "absent"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(c.path).kind, c.followed) << c.path;
    EXPECT_EQ(LinkStatusOf(c.path).kind, c.itself) << c.path;
  }
  // Closing the descriptor does not remove the socket's name; the fixture's folder is left to
  // remove it.
  close(sock);
  EXPECT_EQ(StatusOf(file).bytes, 5u);
  // SameFileAs compares what the two names lead to, so a link and its target match.
  EXPECT_TRUE(StatusOf(dir_ + "/link").SameFileAs(StatusOf(file)));
  EXPECT_FALSE(StatusOf(dir_ + "/fifo").SameFileAs(StatusOf(file)));
  EXPECT_FALSE(StatusOf(dir_ + "/missing").SameFileAs(StatusOf(dir_ + "/dangling"))) << "two absent files are not one";
  EXPECT_EQ(ResolvedPath(dir_ + "/link"), std::filesystem::canonical(file).string());
  // A link whose target is missing resolves to "", not to the link's own path.
  EXPECT_EQ(ResolvedPath(dir_ + "/dangling"), "");
}

TEST_F(FileIoTest, ReadsComeShortOnlyAtTheEnd) {
  const std::string path = Write("data", "abcdefghij");
  File file;
  ASSERT_TRUE(file.OpenForReading(path));
  EXPECT_EQ(file.Status().kind, FileKind::kRegular);
  std::vector<uint8_t> buffer(16);
  // ReadAt takes (buffer, count, offset): 4 bytes from offset 3 of "abcdefghij" are "defg".
  EXPECT_EQ(file.ReadAt(buffer.data(), 4, 3), 4);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "defg");
  EXPECT_EQ(file.ReadAt(buffer.data(), 16, 6), 4) << "what is left of the file";
  EXPECT_EQ(file.ReadAt(buffer.data(), 16, 10), 0);
  // ReadWholeAt succeeds only when every byte asked for is read, so 11 bytes from a 10-byte file
  // fail.
  EXPECT_TRUE(file.ReadWholeAt(buffer.data(), 10, 0));
  EXPECT_FALSE(file.ReadWholeAt(buffer.data(), 11, 0)) << "one byte past the end";
  uint64_t bytes = 0;
  ASSERT_TRUE(file.SizeBySeeking(&bytes));
  EXPECT_EQ(bytes, 10u);
  // SizeBySeeking must put the position back; otherwise this sequential read would start at the
  // end and return 0.
  EXPECT_EQ(file.ReadSome(buffer.data(), 3), 3) << "the size leaves the position at the start";
  EXPECT_EQ(buffer[0], 'a');
  // After the 3-byte read, Rewind lets the next ReadSome return all 10 bytes. The read after it
  // returns 0 at the end of the file.
  ASSERT_TRUE(file.Rewind());
  EXPECT_EQ(file.ReadSome(buffer.data(), 16), 10);
  EXPECT_EQ(file.ReadSome(buffer.data(), 16), 0);
  File missing;
  EXPECT_FALSE(missing.OpenForReading(dir_ + "/missing"));
  // The failed open leaves errno as the system set it.
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileIoTest, APipeWithNoWriterOpensWithoutWaiting) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  File file;
  // A plain open for reading of a FIFO with no writer would block here and hang the test.
  ASSERT_TRUE(file.OpenForReading(fifo));
  EXPECT_EQ(file.Status().kind, FileKind::kPipe);
}

TEST_F(FileIoTest, ScratchFilesLeaveNoNameBehind) {
  // TMPDIR decides where the scratch file is created. It points at the test's folder so that the
  // folder can be checked for leftovers.
  ASSERT_EQ(setenv("TMPDIR", dir_.c_str(), 1), 0);
  File scratch;
  std::string error;
  ASSERT_TRUE(scratch.OpenScratch(&error)) << error;
  const std::string text = "written, then overwritten";
  ASSERT_TRUE(scratch.WriteWhole(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  // Writing one byte at offset 0 replaces the first character without changing the length.
  ASSERT_TRUE(scratch.WriteWholeAt(reinterpret_cast<const uint8_t*>("W"), 1, 0));
  std::vector<uint8_t> back(text.size());
  ASSERT_TRUE(scratch.ReadWholeAt(back.data(), back.size(), 0));
  EXPECT_EQ(std::string(back.begin(), back.end()), "Written, then overwritten");
  // The folder is still empty while the scratch file is open and written, so no name is left
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));

  ASSERT_EQ(setenv("TMPDIR", (dir_ + "/missing").c_str(), 1), 0);
  File none;
  EXPECT_FALSE(none.OpenScratch(&error));
  // The message names the folder and the system's text for the error.
  EXPECT_EQ(error, "cannot create a temporary file in " + dir_ + "/missing: " + std::strerror(ENOENT));
  // Unset so that other tests in the same process do not create scratch files under the removed
  // folder.
  unsetenv("TMPDIR");
}

TEST_F(FileIoTest, FoldersAreMadeAndRemoved) {
  const std::string folder = dir_ + "/sub";
  ASSERT_TRUE(MakeFolder(folder));
  EXPECT_EQ(StatusOf(folder).kind, FileKind::kDirectory);
  // Making a folder that already exists fails and leaves errno EEXIST.
  EXPECT_FALSE(MakeFolder(folder));
  EXPECT_EQ(errno, EEXIST);
  // The name holds a slash, so Write places the file inside the new folder.
  Write("sub/inside", "x");
  EXPECT_FALSE(RemoveFolder(folder)) << "only an empty folder goes";
  std::filesystem::remove(folder + "/inside");
  EXPECT_TRUE(RemoveFolder(folder));
  EXPECT_EQ(StatusOf(folder).kind, FileKind::kAbsent);
  EXPECT_TRUE(IsReadable(dir_));
  // IsReadable is false once the folder is gone.
  EXPECT_FALSE(IsReadable(folder));
}

}  // namespace
}  // namespace platform
