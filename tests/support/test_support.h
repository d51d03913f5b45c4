// What many tests need around them: a temporary folder that goes with the test, reproducible
// pseudo-random bytes, and a payload built in memory by the packer's own writer.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/payload_writer.h"

namespace keld::testing {

// A new, empty folder under /tmp, removed with everything in it when the object goes (after the
// fixture's TearDown, when it is a member of the fixture).
class TemporaryFolder {
 public:
  explicit TemporaryFolder(const std::string& prefix = "keld") {
    std::string pattern = "/tmp/" + prefix + "_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Empty when no folder could be made.
  const std::string& path() const { return path_; }
  // Removes everything inside, for a fixture that starts over within one test.
  void Empty() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

 private:
  std::string path_;
};

// `count` bytes of a linear congruential sequence: the same for the same seed, with every byte
// value about (as a password's table needs of a program).
inline std::vector<uint8_t> PseudoRandomBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// The payload of `contents` over `image`, written into memory through the packer's WritePayload.
inline bool BuildPayload(const PayloadContents& contents, const std::vector<uint8_t>& image,
                         std::vector<uint8_t>* payload, std::string* error) {
  payload->clear();
  size_t consumed = 0;
  const ImageSource source = [&](uint8_t* buffer, size_t capacity) -> long {
    const size_t n = std::min(capacity, image.size() - consumed);
    if (n == 0) return 0;
    std::memcpy(buffer, image.data() + consumed, n);
    consumed += n;
    return static_cast<long>(n);
  };
  PayloadSink sink;
  sink.append = [payload](const uint8_t* data, size_t size) {
    payload->insert(payload->end(), data, data + size);
    return true;
  };
  sink.overwrite = [payload](uint64_t position, const uint8_t* data, size_t size) {
    if (position + size > payload->size()) return false;
    std::memcpy(payload->data() + position, data, size);
    return true;
  };
  return WritePayload(contents, source, sink, nullptr, error);
}

}  // namespace keld::testing
