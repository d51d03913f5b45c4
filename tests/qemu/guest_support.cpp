// What the guest program needs of the rest of the system, in the simplest form: messages go to the
// console, the progress band is not drawn, the checksum is zlib's CRC-32.
#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>

#include "core/restore_state.h"

namespace keld {
char* Msg(uint32_t row) {
  static char text[32];
  std::snprintf(text, sizeof text, "message %u", row);
  return text;
}
void AddMessage(const char* text) { std::printf("MESSAGE %s\n", text); }
void DrawProgress(uint32_t, uint32_t, char) {}
void ResetChecksum() { gState.runningChecksum = 0; }
uint32_t UpdateChecksum(uint32_t running, const uint8_t* bytes, int32_t count) {
  return count <= 0 ? running : static_cast<uint32_t>(crc32(running, bytes, static_cast<uInt>(count)));
}
}  // namespace keld

namespace platform {
void Sleep(uint32_t milliseconds) { usleep(milliseconds * 1000); }
}  // namespace platform
