// Decoding a self-restoring file's image into scratch space. A temporary file rather than memory:
// a large removable medium may be gigabytes, and the readers want random access.
#include "tools/decoded_image.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/whole_io.h"

namespace keldpack {

int OpenScratchFile(std::string* error) {
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/keldpack.XXXXXX";
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create a temporary file in " + name.substr(0, name.rfind('/')) + ": " + std::strerror(errno);
    return -1;
  }
  unlink(name.c_str());
  return fd;
}

DecodedImage::~DecodedImage() {
  if (fd_ >= 0) close(fd_);
}

bool DecodedImage::Decode(const std::string& file, const char* password, std::string* error) {
  if (!keld::ReadPayloadInfo(file, &info_, error)) return false;
  if (info_.passwordProtected && password == nullptr) {
    *error = "the image is password-protected; give its password with --password";
    return false;
  }
  fd_ = OpenScratchFile(error);
  if (fd_ < 0) return false;
  std::string writeError;
  const keld::ImageSink sink = [&](const uint8_t* data, size_t size) {
    if (platform::WriteWhole(fd_, data, size)) return true;
    writeError = std::string("cannot keep the decoded image in a temporary file: ") + std::strerror(errno);
    return false;
  };
  if (!keld::DecodePayload(file, password, sink, &info_, &result_, error)) {
    if (!writeError.empty()) *error = writeError;
    return false;
  }
  bytes_ = result_.imageBytes;
  return true;
}

bool DecodedImage::ReadAt(uint64_t offset, uint8_t* buffer, size_t length) const {
  if (offset > bytes_ || length > bytes_ - offset) return false;
  return platform::ReadWholeAt(fd_, buffer, length, offset);
}

}  // namespace keldpack
