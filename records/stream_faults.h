// A record stream outside the format: each fault is shown as a clear line and ends the run.
#pragma once

#include <cstdint>

#include "payload/inflater.h"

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
// How the decoding of the restorer's stream ended, as the run's status: the parser's own status when
// it stopped the decoder (kept in stopCode), 0 for a whole stream, 8 for a decoder out of memory,
// and for damaged compressed data 30, with the reason shown.
int32_t DecoderStatus(InflateResult result);
// 0 when the header's geometry can be assembled into tracks, else a StreamFault.
int32_t CheckImageGeometry();

}  // namespace keld
