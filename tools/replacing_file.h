// An output file that replaces its target only as a whole: written under a temporary name in the
// target's directory, made durable, then renamed over the target.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace keldpack {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~ReplacingFile();

  bool Open(const std::string& target, std::string* error);
  bool Append(const uint8_t* data, size_t size, std::string* error);
  bool Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error);
  // Flushes to disk, sets `mode`, renames over the target and flushes the directory.
  bool Commit(mode_t mode, std::string* error);

 private:
  std::string target_;
  std::string temporary_;
  int fd_ = -1;
};

}  // namespace keldpack
