// Password protection for the packer. Whatever it accepts, the restorer's password check accepts
// behind the same program; whatever could trip the restorer is refused here, before a file exists.
#include "payload/password_protection.h"

#include <limits>

namespace keld {

std::string CheckPasswordText(const std::string& password) {
  if (password.empty()) return "the password is empty";
  if (password.size() > kMaximumPasswordChars) {
    return "the password is longer than " + std::to_string(kMaximumPasswordChars) + " characters";
  }
  // The restorer's entry, its console and its scripts all deliver plain ASCII, and trim a line's
  // edges; a password that depends on anything else could not be typed back.
  for (const char c : password) {
    if (c < 0x20 || c > 0x7E) return "the password may hold printable ASCII characters only";
  }
  if (password.front() == ' ' || password.back() == ' ') return "the password may not begin or end with a space";
  return {};
}

bool ProtectWithPassword(const std::string& password, const std::vector<uint8_t>& program, uint8_t firstPayloadByte,
                         PasswordProtection* protection, std::string* error) {
  *error = CheckPasswordText(password);
  if (!error->empty()) return false;
  if (program.size() >= std::numeric_limits<uint32_t>::max()) {
    *error = "the keld program is too large for a password";
    return false;
  }
  const auto payloadOffset = static_cast<uint32_t>(program.size());

  std::string upper = password;
  uint32_t start = 512;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    start += static_cast<unsigned char>(c);
  }
  // The first position read lies behind the payload's first byte only in a program far smaller
  // than any real keld; the restorer would read compressed bytes there, unknown at this point.
  if (start > payloadOffset) {
    *error = "the keld program is too small to carry a password";
    return false;
  }

  const ProgramByteAt byteAt = [&program, firstPayloadByte, payloadOffset](uint32_t position) -> int {
    if (position < payloadOffset) return program[position];
    if (position == payloadOffset) return firstPayloadByte;
    return -1;
  };
  uint8_t table[kSubstitutionEntries];
  if (DeriveSubstitutionTable(upper.c_str(), payloadOffset, byteAt, table) != 0) {
    *error = "this password cannot protect an image behind this keld program (its bytes cannot complete "
             "the substitution table); choose another password";
    return false;
  }
  for (uint32_t stored = 0; stored < kSubstitutionEntries; ++stored) {
    protection->storedByte[table[stored]] = static_cast<uint8_t>(stored);
  }

  // A zero byte would end the marker early for anything that reads the text table as texts.
  protection->marker.assign(1, static_cast<char>(upper.size()));
  for (const char c : upper) {
    const uint8_t stored = protection->storedByte[static_cast<unsigned char>(c)];
    if (stored == 0) {
      *error = "this password cannot be stored behind this keld program (its enciphered form would hold a "
               "zero byte); choose another password";
      return false;
    }
    protection->marker += static_cast<char>(stored);
  }
  return true;
}

}  // namespace keld
