// keldpack info: what a self-restoring image file holds.
#pragma once

#include <string>

namespace keldpack {

// Returns the process exit status; the report goes to standard output, errors to standard error.
int RunInfo(const std::string& path);

}  // namespace keldpack
