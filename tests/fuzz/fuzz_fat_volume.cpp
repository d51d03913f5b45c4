// Fuzz harness: keldpack list's FAT12/16 reader over any image: boot parameters, FAT chains and
// folders that lie. It must end in a listing or a reason, within a bounded amount of work.
#include <cstdint>
#include <cstring>
#include <string>

#include "tools/fat_names.h"
#include "tools/fat_volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const keldpack::ImageReader read = [&](uint64_t offset, uint8_t* buffer, size_t length) {
    if (offset > size || length > size - offset) return false;
    std::memcpy(buffer, data + offset, length);
    return true;
  };
  keldpack::FatListing listing;
  std::string error;
  if (keldpack::ReadFatVolume(read, size, &listing, &error) == keldpack::FatReadResult::kListed) {
    for (const keldpack::FatEntry& e : listing.entries) {
      volatile size_t sink = keldpack::FatTimestamp(e.date, e.time).size() + e.path.size();
      (void)sink;
    }
  }
  return 0;
}
