// Fuzz harness: keldpack's readers: the geometry of a raw image from its boot sector, a text file
// for the text table, and a self-restoring file as `keldpack info` reads it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "payload/image_geometry.h"
#include "records/payload_reader.h"
#include "tools/input_files.h"

namespace {

// The input as a file, without touching the disk: a memory file named through /proc.
std::string AsFile(const uint8_t* data, size_t size, int* fd) {
  *fd = memfd_create("keld-fuzz", 0);
  if (*fd < 0) return {};
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(*fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(*fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* rest = data + 1;
  const size_t restBytes = size - 1;
  switch (data[0] % 3) {
    case 0: {
      // The image's size is the input's, scaled so that every built-in size can be claimed.
      const uint64_t imageBytes = static_cast<uint64_t>(restBytes) * (1 + data[0] / 3 % 4) * 512;
      keld::ImageGeometry geometry;
      std::string error;
      keld::DetectImageGeometry(rest, restBytes < keld::kBootSectorBytes ? restBytes : keld::kBootSectorBytes,
                                imageBytes, &geometry, &error);
      break;
    }
    case 1: {
      int fd = -1;
      const std::string path = AsFile(rest, restBytes, &fd);
      std::string text, error;
      if (!path.empty()) keldpack::ReadTextFile(path, "label text", &text, &error);
      if (fd >= 0) close(fd);
      break;
    }
    default: {
      int fd = -1;
      const std::string path = AsFile(rest, restBytes, &fd);
      keld::PayloadInfo info;
      std::string error;
      if (!path.empty()) keld::ReadPayloadInfo(path, &info, &error);
      if (fd >= 0) close(fd);
      break;
    }
  }
  return 0;
}
