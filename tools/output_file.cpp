// keldpack's output file. Standard output goes through a spool in TMPDIR, unlinked at once so that
// it goes with the process whatever ends it.
#include "tools/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/whole_io.h"

namespace keldpack {

bool IsStandardStream(const std::string& name) { return name == "-"; }

OutputFile::~OutputFile() {
  if (spool_ >= 0) close(spool_);
}

bool OutputFile::Open(const std::string& name, std::string* error) {
  if (!IsStandardStream(name)) return file_.Open(name, error);
  if (isatty(STDOUT_FILENO)) {
    *error = "standard output is a terminal; redirect it to a file or a pipe";
    return false;
  }
  const char* folder = std::getenv("TMPDIR");
  std::string spool = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/keldpack.XXXXXX";
  spool_ = mkostemp(spool.data(), O_CLOEXEC);
  if (spool_ < 0) {
    *error = "cannot create a temporary file in " + spool.substr(0, spool.rfind('/')) + ": " + std::strerror(errno);
    return false;
  }
  unlink(spool.c_str());
  return true;
}

bool OutputFile::Append(const uint8_t* data, size_t size, std::string* error) {
  if (spool_ < 0) return file_.Append(data, size, error);
  if (platform::WriteWhole(spool_, data, size, -1)) return true;
  *error = std::string("cannot keep the output in a temporary file: ") + std::strerror(errno);
  return false;
}

bool OutputFile::Overwrite(uint64_t position, const uint8_t* data, size_t size, std::string* error) {
  if (spool_ < 0) return file_.Overwrite(position, data, size, error);
  if (platform::WriteWhole(spool_, data, size, static_cast<int64_t>(position))) return true;
  *error = std::string("cannot keep the output in a temporary file: ") + std::strerror(errno);
  return false;
}

void OutputFile::Discard() {
  if (spool_ < 0) {
    file_.Discard();
    return;
  }
  close(spool_);
  spool_ = -1;
}

bool OutputFile::Commit(uint32_t mode, std::string* error) {
  if (spool_ < 0) return file_.Commit(mode, error);
  std::vector<uint8_t> buffer(1u << 16);
  for (off_t at = 0;;) {
    const ssize_t n = pread(spool_, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = std::string("cannot read back the temporary file: ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    if (!platform::WriteWhole(STDOUT_FILENO, buffer.data(), static_cast<size_t>(n), -1)) {
      *error = std::string("cannot write to standard output: ") + std::strerror(errno);
      return false;
    }
    at += n;
  }
  return true;
}

}  // namespace keldpack
