// Opening a file to add to its end, as printing into a file does.
#pragma once

#include <cstdio>

namespace platform {

// Opens the file named (UTF-8) for writing at its end, creating it when missing; never truncates.
// Null when it cannot be opened: an empty name, a folder, a missing folder, no permission, or a
// file marked read-only (refused even where the system would let its owner or root write it).
std::FILE* OpenForAppend(const char* name);

}  // namespace platform
