// Fuzz harness: the payload header as the restore job reads it, from a file of any content.
#include <cstdint>
#include <cstdio>

#include "core/restore_state.h"
#include "payload/payload_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  keld::ResetRestoreState();
  // The payload offset comes first, so that the offset checks meet every kind of file.
  const uint32_t offset = data[0] % 8;
  std::FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return 0;
  keld::ReadPayloadHeader(file, offset);
  std::fclose(file);
  return 0;
}
