// The payload's part of the shared record: the program's own file, what its header says, the
// decoder's input, and the checksum of the image as it is put out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/disk_geometry.h"

namespace keld {

constexpr size_t kInputBufferBytes = 8192;
// The platform's path length (Linux's PATH_MAX less its NUL): a deep folder must not cut the path.
constexpr size_t kModulePathChars = 4095;

struct PayloadRecord {
  char modulePath[kModulePathChars + 1] = {};  // the restore job (and the dialog for printing)
  std::FILE* payloadFile = nullptr;            // opened and closed by the restore job
  uint8_t* inputBuffer = nullptr;              // the restore job's, the decompressor reads into it

  // Written by the payload header reader only.
  uint8_t payloadGeometry[kDiskGeometryBytes] = {};
  uint8_t bootParameters[kBootParameterBytes] = {};
  uint32_t imageBytes = 0;
  uint16_t payloadMagic = 0;
  int hasStoredChecksum = 0;
  uint32_t storedChecksum = 0;
  // Set by the header reader, counted down by the decompressor as it reads.
  int32_t compressedRemaining = 0;

  // Over the image as it goes out: reset by the checksum code, added to by the parser (image file,
  // Test only) and by the track writer (diskette).
  uint32_t runningChecksum = 0;
  // The whole image went into runningChecksum: the parser (Test only) and the track writer.
  int checksumComplete = 0;
};

}  // namespace keld
