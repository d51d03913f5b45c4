// UTF-8 and UTF-16 through the system's own converter (MultiByteToWideChar, WideCharToMultiByte).
#include "platform/os/utf16.h"

#include "platform/os/windows_api.h"

namespace platform {

// Asks the converter for the length first (null output), then converts into a string of exactly
// that size; when the sizing call fails (n of 0) the result is empty rather than partial.
std::wstring Utf16FromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// The same two passes as Utf16FromUtf8; the input length is passed explicitly, so the byte count
// includes no terminating zero.
std::string Utf8FromUtf16(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n, nullptr, nullptr);
  return narrow;
}

}  // namespace platform
