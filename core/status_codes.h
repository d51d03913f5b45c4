// Status codes shared by every subsystem: 0 is success, the rest name what ended a run.
#pragma once

#include <cstdint>

namespace keld {

// The system's error numbers, where the meaning matches.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusStopped = 1;          // the user stopped the run
constexpr int32_t kStatusCannotOpenFile = 2;   // the program's own file, or the image file, cannot be opened
constexpr int32_t kStatusChecksum = 4;         // image checksum differs from the stored one
constexpr int32_t kStatusNoMemory = 8;         // a buffer cannot be allocated
constexpr int32_t kStatusVolumeFull = 8;       // a short write to the image file: its volume is full
constexpr int32_t kStatusNoDrive = 15;
constexpr int32_t kStatusWriteProtected = 19;
constexpr int32_t kStatusNotReady = 21;
constexpr int32_t kStatusBadOffset = 24;       // the payload is not at its recorded offset
constexpr int32_t kStatusSectorNotFound = 27;
constexpr int32_t kStatusWriteFault = 29;      // a track still fails after formatting
constexpr int32_t kStatusReadFault = 30;       // the payload header or the record stream is incomplete or damaged
// The program's own.
constexpr int32_t kStatusNotRemovable = 991;
constexpr int32_t kStatusNoRawAccess = 2002;
constexpr int32_t kStatusImageTooLarge = 2030;

}  // namespace keld
