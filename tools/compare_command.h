// keldpack compare: a diskette (or an image file) checked sector by sector against the image that
// a self-restoring file carries.
#pragma once

#include <string>

namespace keldpack {

struct CompareOptions {
  std::string file;    // the self-restoring image file
  std::string source;  // a drive word, a diskette drive or removable block device, or an image file
  bool json = false;
  bool hasPassword = false;
  std::string password;
};

// Returns the process exit status: 0 when the source holds the image; 1 when they differ, a read
// fails or the file cannot be decoded.
int RunCompare(const CompareOptions& options);

}  // namespace keldpack
