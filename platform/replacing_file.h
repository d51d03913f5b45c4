// An output file that replaces its target only as a whole: written under a temporary name beside
// the target, made durable, then renamed over it; until then the target keeps its old content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What a path names, as an output: a block device is a medium, never an output file.
enum class OutputTarget { kFile, kStream, kBlockDevice, kDirectory };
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

  // Creates the temporary file beside `target`. A character device or a pipe (/dev/null, a FIFO)
  // is written directly, as it holds no content to lose. Refuses a block device, a directory and
  // an existing file that the user may not write.
  bool Open(const std::string& target, std::string* error);
  bool Append(const uint8_t* data, size_t size, std::string* error);
  bool Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error);
  // Flushes to disk, sets `mode` (kKeepMode: the old target's mode, or what a new file would get),
  // renames over the target and flushes the directory.
  static constexpr uint32_t kKeepMode = 0xFFFFFFFFu;
  bool Commit(uint32_t mode, std::string* error);
  // Removes the temporary file; the target stays as it was. Safe to call more than once.
  void Discard();

 private:
  // Writes all of `data` at the end (position -1) or at `position`.
  bool WriteAll(const uint8_t* data, size_t size, int64_t position, std::string* error);

  std::string target_;
  std::string temporary_;  // empty when the target itself is written
  int fd_ = -1;
};

}  // namespace platform
