// Texts and status for a record stream that the format does not allow.
#include "records/stream_faults.h"

#include <cstdio>

#include "records/message_catalogue.h"
#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"

namespace keld {

int32_t StreamFault(StreamFaultKind kind) {
  const char* what = "the data is damaged";
  switch (kind) {
    case kFaultUnknownTag: what = "unknown record tag"; break;
    case kFaultRecordOrder: what = "records out of order"; break;
    case kFaultRecordLength: what = "a text record has an impossible length"; break;
    case kFaultRecordCount: what = "a text record holds fewer texts than it must"; break;
    case kFaultImageTooLong: what = "the image is longer than its diskette format"; break;
    case kFaultImageTooShort: what = "the image ends before its diskette format does"; break;
    case kFaultGeometry: what = "the diskette format in its header is not usable"; break;
    case kFaultCompressedData: what = "its compressed data cannot be decoded"; break;
  }
  char line[160];
  std::snprintf(line, sizeof line, "%sThe image file is damaged: %s.", kTitlePrefix, what);
  ReportLine(line);
  return kStatusReadFault;
}

int32_t DecoderStatus(InflateResult result) {
  switch (result) {
    case InflateResult::kDone:
      return kStatusOk;
    case InflateResult::kStopped:
      return gState.job.stopCode;
    case InflateResult::kNoMemory:
      return kStatusNoMemory;
    case InflateResult::kBadData:
    case InflateResult::kBadBlock:
      break;
  }
  return StreamFault(kFaultCompressedData);
}

int32_t CheckImageGeometry() {
  // The track buffer's size is a 16-bit count, and every track needs a sector, a head and a cylinder.
  if (!GeometryAssemblesIntoTracks(gState.parser.geometry)) return StreamFault(kFaultGeometry);
  return kStatusOk;
}

}  // namespace keld
