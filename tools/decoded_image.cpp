// Decoding a self-restoring file's image into scratch space. A temporary file rather than memory:
// a large removable medium may be gigabytes, and the readers want random access.
#include "tools/decoded_image.h"

#include <cerrno>
#include <cstring>

namespace keldpack {

bool DecodedImage::Decode(const std::string& file, const char* password, std::string* error) {
  if (!keld::ReadPayloadInfo(file, &info_, error)) return false;
  if (info_.passwordProtected && password == nullptr) {
    *error = "the image is password-protected; give its password with --password";
    return false;
  }
  if (!scratch_.OpenScratch(error)) return false;
  std::string writeError;
  const keld::ImageSink sink = [&](const uint8_t* data, size_t size) {
    if (scratch_.WriteWhole(data, size)) return true;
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
  return scratch_.ReadWholeAt(buffer, length, offset);
}

}  // namespace keldpack
