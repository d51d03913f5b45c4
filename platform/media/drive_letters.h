// The drive letters as the system and KELD_DRIVES give them, and the reading of KELD_DRIVES that
// both systems share; what a path names (a device, an image file, a folder) each system tells in
// its own drives file.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/media/drives.h"

namespace platform {

struct DriveEntry {
  uint32_t type = kDriveNoRootDir;
  std::string path;        // device node, image file or directory; empty for type-only letters
  bool mapped = false;     // named by KELD_DRIVES
  bool isVirtual = false;  // a plain file (present or not): a virtual floppy
  bool isDirectory = false;
};

using DriveLetters = std::array<DriveEntry, 26>;

// Lays the items of KELD_DRIVES ("A=/dev/sdc,B=/srv/disks/blank.img,C=fixed") over `letters`. An
// item with a type word gives its letter that type; any other names a path, which
// `entryForPath` describes. A malformed item is named in a warning on standard error and skipped:
// a typing error must not quietly leave a drive out.
void ApplyDriveVariable(const char* spec, DriveLetters& letters, DriveEntry (*entryForPath)(const std::string&));

}  // namespace platform
