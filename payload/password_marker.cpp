// Deciphering the password marker and comparing it with the typed password.
#include "payload/password_marker.h"

#include <cstring>

#include "payload/substitution_table.h"

namespace keld {

void UpperCasePassword(const char* typed, char out[kTypedPasswordChars + 1]) {
  std::memset(out, 0, kTypedPasswordChars + 1);
  for (uint32_t k = 0; k < kTypedPasswordChars && typed[k] != '\0'; ++k) {
    const char c = typed[k];
    out[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
}

bool MarkerDeciphersTo(const SubstitutionTable& table, const uint8_t* marker, size_t available, const char* password) {
  if (available == 0) return false;
  const uint32_t length = marker[0];
  // The marker's bytes are taken by count, so they must lie inside the record.
  if (length > kMarkerChars || 1 + size_t{length} > available) return false;
  // All n deciphered bytes must be the password's, and nothing more: compared only up to a
  // deciphered zero, a wrong password (an empty one among them) would pass whenever its table
  // happened to turn a marker byte into 0, and then restore garbage.
  if (length != std::strlen(password)) return false;
  char deciphered[kMarkerChars + 1] = {};
  for (uint32_t k = 0; k < length; ++k) deciphered[k] = static_cast<char>(table.entries[marker[1 + k]]);
  return std::memcmp(deciphered, password, length) == 0;
}

bool MarkerMatchesPassword(const uint8_t* marker, size_t available, const char* password) {
  return MarkerDeciphersTo(RestorerSubstitutionTable(), marker, available, password);
}

}  // namespace keld
