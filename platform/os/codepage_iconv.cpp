// Code page 437 to and from UTF-8 through glibc's iconv.
#include "platform/os/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

std::string Convert(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep ASCII, mark the rest, so nothing unreadable reaches the screen.
    std::string out;
    for (unsigned char c : input) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
  std::string out;
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[512];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, sizeof buffer - outLeft);
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // An unconvertible or cut sequence: one replacement, then go on. From UTF-8 the replacement
      // stands for the whole character, its continuation bytes included.
      out += '?';
      ++in;
      --inLeft;
      while (fromUtf8 && inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80) {
        ++in;
        --inLeft;
      }
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string OemToUtf8(const char* text) { return Convert("UTF-8", "CP437", text ? text : ""); }

std::string Utf8ToOem(const std::string& text) { return Convert("CP437", "UTF-8", text); }

}  // namespace platform
