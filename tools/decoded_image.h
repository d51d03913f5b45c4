// The diskette image of a self-restoring file, decoded once into a temporary file that the
// inspecting commands then read at will; it goes away with the process, whatever ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/file_io.h"
#include "records/payload_reader.h"

namespace keldpack {

class DecodedImage {
 public:
  DecodedImage() = default;
  DecodedImage(const DecodedImage&) = delete;
  DecodedImage& operator=(const DecodedImage&) = delete;

  // Decodes the image of `file` through the restorer's reader and checks its CRC-32. A protected
  // image needs `password` (nullptr: none given, and such an image is refused with the reason).
  bool Decode(const std::string& file, const char* password, std::string* error);

  // `length` bytes at `offset`; false when the image ends before them or the read fails.
  bool ReadAt(uint64_t offset, uint8_t* buffer, size_t length) const;

  uint64_t bytes() const { return bytes_; }
  const keld::PayloadInfo& info() const { return info_; }
  const keld::DecodeResult& result() const { return result_; }

 private:
  platform::File scratch_;
  uint64_t bytes_ = 0;
  keld::PayloadInfo info_;
  keld::DecodeResult result_;
};

}  // namespace keldpack
