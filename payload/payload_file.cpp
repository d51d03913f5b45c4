// Serialised reads of the program's own file.
#include "payload/payload_file.h"

#include "core/restore_state.h"

namespace keld {

std::mutex& PayloadFileMutex() {
  static std::mutex mutex;
  return mutex;
}

size_t ReadPayloadFile(uint8_t* buffer, size_t count) {
  std::lock_guard<std::mutex> lock(PayloadFileMutex());
  if (gState.payload.payloadFile == nullptr) return 0;
  return std::fread(buffer, 1, count, gState.payload.payloadFile);
}

}  // namespace keld
