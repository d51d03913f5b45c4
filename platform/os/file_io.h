// Files for the code above the platform layer: what a name stands for, and one handle type to read
// and write through, the loop over short transfers and interrupted calls kept inside. A call that
// fails leaves the system's reason in errno, for std::strerror.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What stands under a name. Pipes and sockets are one kind: either may have no peer, and opening
// one would wait for it.
enum class FileKind {
  kAbsent,           // nothing under that name
  kUnknown,          // the question itself failed (errno says why): no permission on a folder, ...
  kRegular,
  kDirectory,
  kBlockDevice,
  kCharacterDevice,
  kPipe,
  kSymbolicLink,     // only from LinkStatusOf
  kOther,
};

struct FileStatus {
  FileKind kind = FileKind::kAbsent;
  uint64_t bytes = 0;
  // Together they tell the file apart from every other on the machine.
  uint64_t device = 0;
  uint64_t inode = 0;

  bool Exists() const { return kind != FileKind::kAbsent && kind != FileKind::kUnknown; }
  // Whether both name the same existing file, under whatever names.
  bool SameFileAs(const FileStatus& other) const {
    return Exists() && other.Exists() && device == other.device && inode == other.inode;
  }
};

// Symbolic links followed.
FileStatus StatusOf(const std::string& path);
// The name itself: a symbolic link is kSymbolicLink.
FileStatus LinkStatusOf(const std::string& path);
// Whether the file may be opened for reading.
bool IsReadable(const std::string& path);
// The absolute name with every symbolic link resolved; empty when it leads nowhere.
std::string ResolvedPath(const std::string& path);
// A new folder (the usual permissions, less the umask), and the removal of an empty one.
bool MakeFolder(const std::string& path);
bool RemoveFolder(const std::string& path);

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~File() { Close(); }

  // For reading only. The open never waits: a pipe with no writer opens, and its kind then says
  // what it is. A failed open leaves the reason in errno.
  bool OpenForReading(const std::string& path);
  // An unnamed file for scratch data in TMPDIR (or /tmp): it goes with the process, whatever ends
  // it. False, with the reason in `error`, when none can be made.
  bool OpenScratch(std::string* error);
  // A handle of its own on standard input or standard output, at the stream's position.
  bool OpenStandardInput();
  bool OpenStandardOutput();
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // The open file's own status, whatever has since happened to its name.
  FileStatus Status() const;
  // Up to `capacity` bytes at the current position: the count, 0 at the end, -1 on an error.
  int64_t ReadSome(uint8_t* buffer, size_t capacity);
  // Up to `length` bytes at `offset`, fewer only where the file ends: the count, or -1 on an error.
  int64_t ReadAt(uint8_t* buffer, size_t length, uint64_t offset) const;
  // Exactly `length` bytes at `offset`; false on an error or an early end.
  bool ReadWholeAt(uint8_t* buffer, size_t length, uint64_t offset) const;
  // All of `data`, at the current position or at `position`. A write that takes nothing leaves
  // errno at ENOSPC.
  bool WriteWhole(const uint8_t* data, size_t size);
  bool WriteWholeAt(const uint8_t* data, size_t size, uint64_t position);
  // Back to the first byte.
  bool Rewind();
  // The size by seeking to the end, which a block device answers too; the position is left at the
  // first byte.
  bool SizeBySeeking(uint64_t* bytes);

 private:
  int fd_ = -1;  // the system's descriptor
};

}  // namespace platform
