// keldpack's output file. Standard output goes through a spool in TMPDIR, unlinked at once so that
// it goes with the process whatever ends it.
#include "tools/output_file.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/os/standard_streams.h"

namespace keldpack {

bool IsStandardStream(const std::string& name) { return name == "-"; }

bool OutputFile::Open(const std::string& name, std::string* error) {
  // Every method branches on spool_.IsOpen(), which is true only after "-" was opened; a named
  // file hands each call to ReplacingFile.
  if (!IsStandardStream(name)) return file_.Open(name, error);
  if (platform::StandardOutputIsTerminal()) {
    *error = "standard output is a terminal; redirect it to a file or a pipe";
    return false;
  }
  // The terminal refusal comes before any scratch file is made.
  return spool_.OpenScratch(error);
}

bool OutputFile::Append(const uint8_t* data, size_t size, std::string* error) {
  if (!spool_.IsOpen()) return file_.Append(data, size, error);
  if (spool_.WriteWhole(data, size)) return true;
  *error = std::string("cannot keep the output in a temporary file: ") + std::strerror(errno);
  return false;
}

bool OutputFile::Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error) {
  if (!spool_.IsOpen()) return file_.Overwrite(position, data, size, error);
  // A positioned write lets a header be patched in the spool after later bytes were appended.
  if (spool_.WriteWholeAt(data, size, position)) return true;
  *error = std::string("cannot keep the output in a temporary file: ") + std::strerror(errno);
  return false;
}

void OutputFile::Discard() {
  if (!spool_.IsOpen()) {
    file_.Discard();
    return;
  }
  // Closing the spool discards it: standard output receives bytes only in Commit.
  spool_.Close();
}

bool OutputFile::Commit(uint32_t mode, std::string* error) {
  // The mode applies only to a named file; standard output takes none.
  if (!spool_.IsOpen()) return file_.Commit(mode, error);
  platform::File out;
  if (!out.OpenStandardOutput()) {
    *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> buffer(1u << 16);
  // Copies the spool from offset 0 in 64 KiB positioned reads until a read returns 0. A read error
  // or an incomplete write stops the copy with the errno reason.
  for (uint64_t at = 0;;) {
    const int64_t n = spool_.ReadAt(buffer.data(), buffer.size(), at);
    if (n < 0) {
      *error = std::string("cannot read back the temporary file: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    if (!out.WriteWhole(buffer.data(), static_cast<size_t>(n))) {
      *error = std::string("cannot write to standard output: ") + std::strerror(errno);
      return false;
    }
    at += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace keldpack
