// The system's own words for one of its error numbers, for a message (Windows).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// One line, without the trailing period and line end; "error N" when the system has no text.
std::string SystemErrorText(uint32_t error);

}  // namespace platform
