// keldpack extract: the diskette image (and the texts) out of a self-restoring image file.
#pragma once

#include <string>

namespace keldpack {

struct ExtractOptions {
  std::string file;
  std::string output;     // the raw image to write
  std::string textsDir;   // empty: no texts written
  bool hasPassword = false;
  std::string password;
  bool force = false;     // replace existing outputs
};

// Returns the process exit status. Nothing is left behind unless the whole image was decoded and
// its CRC-32 matched.
int RunExtract(const ExtractOptions& options);

}  // namespace keldpack
