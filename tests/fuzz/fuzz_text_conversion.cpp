// Fuzz harness: keldpack's text conversion, UTF-8 (or code page 437) file text to the payload's
// code page 437 with CR LF, and back to UTF-8 for a terminal.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/text_conversion.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& s) {
  size_t k = 0;
  while (k < s.size()) {
    const auto c = static_cast<unsigned char>(s[k]);
    if (c < 0x80) {
      ++k;
      continue;
    }
    size_t n;
    uint32_t cp;
    if (c >= 0xC2 && c < 0xE0) {
      n = 1, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c < 0xF0) {
      n = 2, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c < 0xF5) {
      n = 3, cp = c & 0x07u;
    } else {
      return false;
    }
    if (k + n >= s.size()) return false;
    for (size_t j = 1; j <= n; ++j) {
      const auto d = static_cast<unsigned char>(s[k + j]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3Fu);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000)) {
      return false;
    }
    k += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  bool wasUtf8 = false;
  std::vector<keldpack::UnmappedCharacter> unmapped;
  const std::string oem = keldpack::TextForPayload(file, &wasUtf8, &unmapped);

  size_t lines = 1;
  for (size_t k = 0; k < oem.size(); ++k) {
    if (oem[k] == '\n') {
      ++lines;
      if (k == 0 || oem[k - 1] != '\r') Fail("a line feed without its carriage return");
    }
  }
  if (!wasUtf8 && !unmapped.empty()) Fail("characters reported unmapped in a file taken as code page 437");
  size_t last = 1;
  for (const keldpack::UnmappedCharacter& u : unmapped) {
    if (u.line < last || u.line > lines) Fail("an unmapped character on a line the text does not have");
    if (u.character.empty() || !IsUtf8(u.character)) Fail("an unmapped character that is not one UTF-8 character");
    last = u.line;
  }

  // A text file with a NUL byte is refused before it is converted; payload texts end at their NUL.
  if (file.find('\0') != std::string::npos) return 0;
  const std::string back = keldpack::TextForLinux(oem);
  if (!IsUtf8(back)) Fail("the text for the terminal is not UTF-8");
  // Each CR LF becomes one LF; a bare CR stays what it was.
  if (std::count(back.begin(), back.end(), '\n') != std::count(oem.begin(), oem.end(), '\n') ||
      std::count(back.begin(), back.end(), '\r') != std::count(oem.begin(), oem.end(), '\r') - std::count(oem.begin(), oem.end(), '\n')) {
    Fail("line ends changed on the way to the terminal");
  }
  // Plain ASCII text with LF line ends comes back as it went in.
  bool plain = true;
  for (unsigned char c : file) plain = plain && ((c >= 0x20 && c < 0x7F) || c == '\n');
  if (plain && back != file) Fail("plain ASCII text changed on its way through the payload");
  return 0;
}
