// Conversion between the program's code page 437 and the UTF-8 of the Linux desktop and terminal.
#pragma once

#include <string>

namespace platform {

std::string OemToUtf8(const char* text);
// Characters that code page 437 lacks become '?'.
std::string Utf8ToOem(const std::string& text);

}  // namespace platform
