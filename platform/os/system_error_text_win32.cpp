// FormatMessageW over the system's message table, in the user's language.
#include "platform/os/system_error_text.h"

#include "platform/os/utf16.h"
#include "platform/os/windows_api.h"

namespace platform {

std::string SystemErrorText(uint32_t error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // `n` is the number of wide characters written, so the text is copied by length. LocalFree
  // releases the buffer that FormatMessageW allocated.
  std::wstring wide = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  // "Access is denied.\r\n" ends as "Access is denied".
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
    wide.pop_back();
  // Also reached when FormatMessageW fails and `n` is 0.
  if (wide.empty()) return "error " + std::to_string(error);
  return Utf8FromUtf16(wide);
}

}  // namespace platform
