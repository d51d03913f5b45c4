// Code page 437 to and from UTF-8 through the system's converters (MultiByteToWideChar and
// WideCharToMultiByte with code page 437, then UTF-16 to UTF-8). Control bytes stay controls, as
// iconv keeps them on Linux; a character 437 lacks becomes '?', never a look-alike.
#include "platform/os/codepage.h"

#include "platform/os/utf16.h"
#include "platform/os/windows_api.h"

namespace platform {

std::string OemToUtf8(const char* text) {
  const std::string input = text != nullptr ? text : "";
  if (input.empty()) return {};
  const int n = MultiByteToWideChar(437, 0, input.data(), static_cast<int>(input.size()), nullptr, 0);
  if (n <= 0) {
    std::string out;
    for (unsigned char c : input) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
  }
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(437, 0, input.data(), static_cast<int>(input.size()), wide.data(), n);
  return Utf8FromUtf16(wide);
}

std::string Utf8ToOem(const std::string& text) {
  const std::wstring wide = Utf16FromUtf8(text);
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, "?", nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(437, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), out.data(), n, "?",
                        nullptr);
  return out;
}

}  // namespace platform
