// Showing code page 437 texts of a payload on a UTF-8 terminal.
#pragma once

#include <string>

namespace keldpack {

std::string Cp437ToUtf8(const std::string& text);

}  // namespace keldpack
