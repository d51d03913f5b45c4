// The numbered message table: lookup by row in the payload's table (the standard catalogue behind it),
// and safe formatting of rows that serve as printf formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "payload/standard_catalogue.h"

namespace keld {

// Row N of the payload's message table, or of the standard catalogue while no table exists or
// when the table has no such row. The returned storage is the table's own and writable when it
// comes from the payload.
char* Msg(uint32_t row);

// Argument classes of a format, one letter per conversion: 'i' an int-sized integer or character,
// 'l' a long-sized integer, 's' a text.
// True when `format` has exactly these conversions ("%%" aside) and nothing a caller could not
// supply safely (no '*', no %n, no widths or precisions above 255).
bool FormatMatches(const char* format, const char* signature);

// Formats row N into `out` (at most capacity - 1 bytes, always terminated). The arguments must
// follow `signature`; when the row's conversions do not, the standard text of the row is used.
// Returns out.
char* FormatMessage(char* out, size_t capacity, uint32_t row, const char* signature, ...);

// The prefix that the checksum and drive lines carry.
constexpr const char* kTitlePrefix = "KELD -  ";

}  // namespace keld
