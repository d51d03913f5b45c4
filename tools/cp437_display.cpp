// Code page 437 to UTF-8 through glibc's iconv. Every byte has a character in code page 437, so a
// failure can only come from a missing converter; then bytes above 127 show as '?'.
#include "tools/cp437_display.h"

#include <iconv.h>

namespace keldpack {

namespace {

std::string AsciiOnly(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

std::string Cp437ToUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return AsciiOnly(text);
  std::string out(text.size() * 3 + 1, '\0');  // at most three UTF-8 bytes per character
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return AsciiOnly(text);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace keldpack
