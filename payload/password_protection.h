// The packer's side of a password: the marker for the text table and the stored form of each image
// byte, derived over the program exactly as it will stand in front of the payload.
//
// This is a byte substitution that keeps casual readers out; it is not encryption.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "payload/substitution_table.h"

namespace keld {

constexpr size_t kMaximumPasswordChars = 12;

struct PasswordProtection {
  // The text table's fourth text: a length byte n, then the n enciphered bytes of the upper-cased
  // password. Never holds a zero byte, since the text table ends its texts with one.
  std::string marker;
  // Entry v: the byte stored for an image byte v (the inverse of the restorer's table).
  std::array<uint8_t, kSubstitutionEntries> storedByte{};
};

// Checks the password as typed: 1 to 12 printable ASCII characters, neither beginning nor ending
// with a space. Returns an empty string, or the reason it cannot be used.
std::string CheckPasswordText(const std::string& password);

// Derives the protection for `password` over `program`, the program file as it will be written
// (its payload offset already patched in; the payload starts right behind it), and the payload's
// first byte, which lies at the payload offset and is read too. False, with the reason in `error`,
// when the password cannot protect an image behind this program.
bool ProtectWithPassword(const std::string& password, const std::vector<uint8_t>& program, uint8_t firstPayloadByte,
                         PasswordProtection* protection, std::string* error);

}  // namespace keld
