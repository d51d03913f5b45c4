// Text conversion for keldpack. Code page 437 is looked up through the platform's converter, one
// byte value at a time, so a character that the code page lacks is found and named, never guessed.
#include "tools/text_conversion.h"

#include <map>

#include "platform/os/codepage.h"

namespace keldpack {

namespace {

// Each UTF-8 character that code page 437 has above ASCII, with its byte.
const std::map<std::string, char>& Cp437Bytes() {
  static const std::map<std::string, char> bytes = [] {
    std::map<std::string, char> m;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char oem[2] = {static_cast<char>(b), '\0'};
      const std::string utf8 = platform::OemToUtf8(oem);
      if (utf8 != "?") m.emplace(utf8, static_cast<char>(b));
    }
    return m;
  }();
  return bytes;
}

// The length of the UTF-8 sequence at `at` and its code point, or 0 when it is not one.
size_t Utf8Sequence(const std::string& s, size_t at, unsigned* codePoint) {
  const auto lead = static_cast<unsigned char>(s[at]);
  size_t length = 0;
  unsigned cp = 0, minimum = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(s[at + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *codePoint = cp;
  return length;
}

bool IsUtf8(const std::string& s) {
  unsigned cp = 0;
  for (size_t at = 0; at < s.size();) {
    const size_t n = Utf8Sequence(s, at, &cp);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n' && (k == 0 || text[k - 1] != '\r')) out += '\r';
    out += text[k];
  }
  return out;
}

}  // namespace

std::string TextForPayload(const std::string& file, bool* wasUtf8, std::vector<UnmappedCharacter>* unmapped) {
  unmapped->clear();
  *wasUtf8 = IsUtf8(file);
  if (!*wasUtf8) return WithCrLf(file);
  std::string oem;
  size_t line = 1;
  size_t at = 0;
  // A byte order mark says only that the file is UTF-8.
  if (file.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
  while (at < file.size()) {
    unsigned cp = 0;
    const size_t n = Utf8Sequence(file, at, &cp);
    if (n == 1) {
      if (file[at] == '\n') ++line;
      oem += file[at];
    } else {
      const std::string character = file.substr(at, n);
      const auto found = Cp437Bytes().find(character);
      if (found != Cp437Bytes().end()) {
        oem += found->second;
      } else {
        oem += '?';
        unmapped->push_back({line, character, cp});
      }
    }
    at += n;
  }
  return WithCrLf(oem);
}

std::string TextForLinux(const std::string& oem) {
  const std::string utf8 = platform::OemToUtf8(oem.c_str());
  std::string out;
  out.reserve(utf8.size());
  for (size_t k = 0; k < utf8.size(); ++k) {
    if (utf8[k] == '\r' && k + 1 < utf8.size() && utf8[k + 1] == '\n') continue;
    out += utf8[k];
  }
  return out;
}

}  // namespace keldpack
