// The password substitution table: the permutation of byte values that turns the stored image
// bytes of a protected payload back into the image.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keld {

// Builds the table: the identity while passwordProtected is clear, otherwise the permutation derived
// from `password` (already upper-cased, at most 12 bytes) and the bytes of the program's own file
// in front of the payload. Returns 0, or 1 when the file's bytes cannot complete the table (or
// cannot be read); the table is then unusable and the password must be refused.
int32_t BuildSubstitutionTable(const char* password);
// Copies `count` bytes from `source` to `destination` through the table; returns destination.
uint8_t* ApplySubstitution(uint8_t* destination, const uint8_t* source, size_t count);
// Entry v of the table (the restored value of a stored byte v).
uint8_t SubstitutionEntry(uint8_t stored);

}  // namespace keld
