// The texts of a payload between the program's code page 437 with CR LF line ends and the UTF-8
// with LF line ends of Linux files and terminals.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace keldpack {

// A character of a text file that code page 437 lacks.
struct UnmappedCharacter {
  size_t line = 0;        // counted from 1
  std::string character;  // its UTF-8 bytes
  unsigned codePoint = 0;
};

// The text of a file for the payload: UTF-8 converted to code page 437 (a character it lacks
// becomes '?' and is listed in `unmapped`), and every line feed not preceded by a carriage return
// preceded by one. A file that is not UTF-8 is taken as code page 437 already; `wasUtf8` tells which.
std::string TextForPayload(const std::string& file, bool* wasUtf8, std::vector<UnmappedCharacter>* unmapped);

// A payload text for a Linux terminal or file: UTF-8, CR LF turned into LF.
std::string TextForLinux(const std::string& oem);

}  // namespace keldpack
