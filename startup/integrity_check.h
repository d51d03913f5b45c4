// /I: the file checks its own payload, without a dialog and without asking anything.
#pragma once

#include <cstdint>

namespace keld {

// Decodes the whole payload of the program's own file and compares the image with its stored
// CRC-32; prints the checksum line and one closing line. Returns the exit status: 0 sound, 4 the
// checksum differs, 30 damaged, 2 the file cannot be read, 24 no payload, 1 a protected image
// whose checksum cannot be taken without its password.
int32_t CheckIntegrity();

}  // namespace keld
