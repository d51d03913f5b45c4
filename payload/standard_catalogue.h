// The standard message catalogue: the numbered texts that the packer writes into every payload's
// message table and that the restorer falls back to for rows a payload lacks.
#pragma once

#include <cstdint>
#include <string>

namespace keld {

// Rows the program addresses; a payload for it holds at least kMinimumMessageRows.
constexpr uint32_t kStandardCatalogueRows = 110;
constexpr uint32_t kMinimumMessageRows = 93;

// Row N of the standard catalogue, in code page 437 (empty for rows past its end).
const char* StandardMessage(uint32_t row);
// The body of a message-table record holding the standard catalogue: every row followed by NUL.
std::string StandardCatalogueBody();

}  // namespace keld
