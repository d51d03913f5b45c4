// Reading keldpack's input files: whole small files, and the identity of a file on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace keldpack {

// The whole file, at most `maximumBytes` long; false with a reason otherwise.
bool ReadSmallFile(const std::string& path, uint64_t maximumBytes, std::vector<uint8_t>* out, std::string* error);

// A text file for the text table: bytes as they are (code page 437), no NUL.
bool ReadTextFile(const std::string& path, const char* what, std::string* out, std::string* error);

// A pipe (FIFO) or a socket given as a file to read: opening it would wait for a writer. True, with
// a reason, when `path` names one.
bool IsPipe(const std::string& path, std::string* error);

// Whether two paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace keldpack
