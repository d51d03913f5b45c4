// keldpack's output: a file replaced only as a whole, or standard output when the name is "-".
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/file_io.h"
#include "tools/replacing_file.h"

namespace keldpack {

// The name that means standard output (as an output) or standard input (as an input).
bool IsStandardStream(const std::string& name);

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "-" is standard output: refused when it is a terminal. Its bytes are kept in an unlinked
  // temporary file until Commit, so that a header patched at the end, or a checksum that fails,
  // never reaches the reader half-written.
  bool Open(const std::string& name, std::string* error);
  bool Append(const uint8_t* data, size_t size, std::string* error);
  bool Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error);
  bool Commit(uint32_t mode, std::string* error);
  // Nothing reaches the named file or standard output.
  void Discard();
  bool ToStandardOutput() const { return spool_.IsOpen(); }

 private:
  ReplacingFile file_;
  platform::File spool_;
};

}  // namespace keldpack
