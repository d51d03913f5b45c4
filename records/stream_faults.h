// A record stream outside the format: each fault is shown as a clear line and ends the run.
#pragma once

#include <cstdint>

namespace keld {

enum StreamFaultKind {
  kFaultUnknownTag,
  kFaultRecordOrder,
  kFaultRecordLength,
  kFaultRecordCount,
  kFaultImageTooLong,
  kFaultImageTooShort,
  kFaultGeometry,
  kFaultCompressedData,
};

// Shows the fault and returns the status that ends the run (30, the payload is damaged).
int32_t StreamFault(StreamFaultKind kind);
// The decompressor's own failure (1 bad data, 2 bad block, 3 out of memory) as the run's status:
// its numbers are also "stopped" and "cannot open the program's file", so a damaged stream ends
// with 30 and shows why, and a decoder out of memory ends with 8.
int32_t DecoderFault(int32_t inflateStatus);
// 0 when the header's geometry can be assembled into tracks, else a StreamFault.
int32_t CheckImageGeometry();

}  // namespace keld
