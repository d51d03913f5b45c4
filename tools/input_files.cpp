// Input files of keldpack.
#include "tools/input_files.h"

#include <cerrno>
#include <cstring>

#include "platform/os/file_io.h"

namespace keldpack {

namespace {

// A text that is meant to be read and printed; far larger is a wrong file given by mistake.
constexpr uint64_t kMaximumTextBytes = 1u << 20;

}  // namespace

// The kind and size are checked before the buffer is sized, so an oversized or non-regular file
// never allocates.
bool ReadSmallFile(const std::string& path, uint64_t maximumBytes, std::vector<uint8_t>* out, std::string* error) {
  platform::File file;
  if (!file.OpenForReading(path)) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  const platform::FileStatus status = file.Status();
  if (status.kind != platform::FileKind::kRegular) {
    *error = path + " is not a regular file";
    return false;
  }
  if (status.bytes > maximumBytes) {
    *error = path + " is larger than " + std::to_string(maximumBytes) + " bytes";
    return false;
  }
  // The whole file is read in one call from offset 0.
  out->assign(static_cast<size_t>(status.bytes), 0);
  const int64_t n = file.ReadAt(out->data(), out->size(), 0);
  // A negative count is a read error reported with errno. A short count means the file got smaller
  // after its size was taken.
  if (n != static_cast<int64_t>(out->size())) {
    *error = "cannot read " + path + (n < 0 ? std::string(": ") + std::strerror(errno) : ": it shrank");
    return false;
  }
  return true;
}

// Texts are capped at 1 MiB. Every error is prefixed with `what`, so the user sees which text
// failed.
bool ReadTextFile(const std::string& path, const char* what, std::string* out, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!ReadSmallFile(path, kMaximumTextBytes, &bytes, error)) {
    *error = std::string("the ") + what + " text: " + *error;
    return false;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The offset of the first NUL is reported. For example, a UTF-16 file would fail at offset 1.
    if (bytes[i] == 0) {
      *error = std::string("the ") + what + " text " + path + " holds a NUL byte at offset " + std::to_string(i) +
               "; texts are plain code page 437 text";
      return false;
    }
  }
  out->assign(bytes.begin(), bytes.end());
  return true;
}

// True means refuse. `error` is set only in that case.
bool IsPipe(const std::string& path, std::string* error) {
  if (platform::StatusOf(path).kind != platform::FileKind::kPipe) return false;
  *error = path + " is a pipe (FIFO) or a socket, not a file";
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  return platform::StatusOf(a).SameFileAs(platform::StatusOf(b));
}

}  // namespace keldpack
