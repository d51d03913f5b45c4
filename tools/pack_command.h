// keldpack pack: a raw diskette image and its texts into a self-restoring image file.
#pragma once

#include <cstdint>
#include <string>

#include "payload/payload_writer.h"

namespace keldpack {

struct PackOptions {
  std::string image;
  std::string output;
  std::string label;      // file names; empty: no such text
  std::string message;
  std::string technical;
  std::string stub;       // empty: the keld beside keldpack
  std::string system;     // "linux" or "windows"; empty: Windows for an output ending in .exe
  int level = keld::kDefaultLevel;   // keld::kMaxLevel for --level max
  uint32_t padToKilobytes = 0;      // 0: the image as it is; else the diskette size to fill it up to
  bool force = false;             // replace an existing output
  bool allowBadSectors = false;   // fill unreadable sectors of a device instead of failing
  bool protect = false;   // store the image behind `password`
  std::string password;
};

// Returns the process exit status; messages go to standard output and standard error.
int RunPack(const PackOptions& options);

}  // namespace keldpack
