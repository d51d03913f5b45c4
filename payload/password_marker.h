// The password check at the go-ahead: the typed password against the text table's password marker,
// deciphered through the substitution table. Shared by the dialog's OK and keldpack's extract.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payload/substitution_table.h"

namespace keld {

constexpr uint32_t kTypedPasswordChars = 12;
// The deciphering buffer holds 15 bytes; no longer marker can match a password of 12 characters.
constexpr uint32_t kMarkerChars = 15;

// The first 12 characters of `typed`, a to z turned into A to Z, NUL-terminated in `out`.
void UpperCasePassword(const char* typed, char out[kTypedPasswordChars + 1]);

// Whether `marker` (a length byte n, then n bytes; `available` bytes of the record lie from it
// on) deciphers through `table` to exactly `password`.
bool MarkerDeciphersTo(const SubstitutionTable& table, const uint8_t* marker, size_t available, const char* password);
// The same through the restorer's table.
bool MarkerMatchesPassword(const uint8_t* marker, size_t available, const char* password);

}  // namespace keld
