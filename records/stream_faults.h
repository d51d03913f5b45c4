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
};

// Shows the fault and returns the status that ends the run (30, the payload is damaged).
int32_t StreamFault(StreamFaultKind kind);
// 0 when the header's geometry can be assembled into tracks, else a StreamFault.
int32_t CheckImageGeometry();

}  // namespace keld
