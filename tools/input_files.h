// Reading keldpack's input files: whole small files, and the identity of a file on disk.
#pragma once

#include <sys/types.h>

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

// Device and inode of an existing file, to tell when two paths name the same file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool exists = false;
};
FileIdentity IdentityOf(const std::string& path);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

}  // namespace keldpack
