// UTF-8, the program's text everywhere above the system, and UTF-16, what Win32's wide calls take.
#pragma once

#include <string>

namespace platform {

// Both replace what is not valid in the source with U+FFFD.
std::wstring Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const std::wstring& text);

}  // namespace platform
