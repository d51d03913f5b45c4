// An output file that replaces its target only as a whole: written under a temporary name beside
// the target, made durable, then renamed over it; until then the target keeps its old content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What a path names, as an output: a block device is a medium, never an output file; a pipe (a
// FIFO, a socket) may have no reader, and opening it would wait for one.
enum class OutputTarget { kFile, kStream, kPipe, kBlockDevice, kDirectory };
OutputTarget ClassifyOutput(const std::string& path);
// Whether something (a file, a link, a device) already stands under that name.
bool OutputExists(const std::string& path);

// The mode a new file gets: 0666 less the umask.
uint32_t NewFileMode();

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Discards the temporary file unless Commit succeeded.
  ~ReplacingFile();

  // Creates the temporary file beside `target`; a symbolic link, even one whose file does not exist
  // yet, is followed to where it points. A character device (/dev/null) is written directly, as it
  // holds no content to lose. Refuses a block device, a directory, a pipe, an existing file that
  // the user may not write, and one whose owner and group the new file could not keep.
  bool Open(const std::string& target, std::string* error);
  // Writes to `fd` (which it closes), named `name` in messages: standard output given as the output.
  void Adopt(int fd, const std::string& name);
  bool Append(const uint8_t* data, size_t size, std::string* error);
  // Whether what follows goes straight to the disk, past the system's cache: only for a temporary
  // file, and then every write must start on a multiple of kDirectAlignment, from a buffer so
  // aligned, and span such multiples (a write the file system will not take that way is made
  // through the cache instead). False when the system or the file system offers no such writes.
  static constexpr size_t kDirectAlignment = 4096;
  bool WriteStraightToDisk(bool on);
  bool Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error);
  // Checks that the file holds exactly what was written through this object (nothing else wrote
  // into it), flushes it to disk, gives it the old target's owner and group and `mode` (kKeepMode:
  // the old target's mode, or what a new file would get), renames it over the target and flushes
  // the directory.
  static constexpr uint32_t kKeepMode = 0xFFFFFFFFu;
  bool Commit(uint32_t mode, std::string* error);
  // Removes the temporary file; the target stays as it was. Safe to call more than once.
  void Discard();
  // Removes the temporary files of every open ReplacingFile without touching the objects:
  // for an ending that leaves no time to unwind (a lost display). Async-signal-safe.
  static void RemovePending();

 private:
  // Writes all of `data` at the end (position -1) or at `position`.
  bool WriteAll(const uint8_t* data, size_t size, int64_t position, std::string* error);

  std::string target_;
  std::string temporary_;  // empty when the target itself is written
  int fd_ = -1;
  uint64_t offset_ = 0;  // where the next Append writes
  uint64_t end_ = 0;     // the size of what was written
  uint64_t handedOn_ = 0;  // the bytes before this are already on their way to the disk
  bool direct_ = false;    // writes go past the cache (WriteStraightToDisk)
  int slot_ = 0;         // where the signal handlers find the temporary file's name
};

}  // namespace platform
