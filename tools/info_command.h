// keldpack info and verify: what a self-restoring image file holds, and whether all of it is sound.
#pragma once

#include <string>
#include <vector>

namespace keldpack {

struct InfoOptions {
  std::string path;
  bool json = false;      // the report as one JSON object
  bool verify = false;    // decode the whole image and check it, not only the header and texts
  bool brief = false;     // one line for a sound file instead of the whole report
  bool hasPassword = false;
  std::string password;   // lets verify check the CRC-32 of a protected image
};

// Returns the process exit status (0: read, and with verify sound; 1: refused or damaged); the
// report goes to standard output, errors to standard error.
int RunInfo(const InfoOptions& options);

// RunInfo for each file in turn, as gzip -t does: one line each (with --json, an array when there
// are several), and 1 when any of them is not sound.
int RunVerify(const InfoOptions& options, const std::vector<std::string>& files);

}  // namespace keldpack
