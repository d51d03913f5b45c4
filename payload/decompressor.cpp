// The restorer's decompressor: one decoder for the run, fed from the program's own file, whose
// deliveries' results are kept in the run's record.
#include "payload/decompressor.h"

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "payload/payload_file.h"

namespace keld {

namespace {

Inflater decoder;

}  // namespace

int32_t StartDecompressor() { return decoder.Start() ? kStatusOk : kStatusNoMemory; }

InflateResult RunDecompressor(BlockConsumer consumer) {
  RestoreState& s = gState;
  s.job.stopCode = 0;
  const CompressedSource source = LimitedSource(ReadPayloadFile, s.payload.inputBuffer, kInputBufferBytes, &s.payload.compressedRemaining);
  return decoder.Run(source, [consumer](const uint8_t* block, uint32_t length) {
    const int32_t status = consumer(block, length);
    gState.job.stopCode = status;
    gState.job.outcome = status;
    return status;
  });
}

void FinishDecompressor() { decoder.Finish(); }

}  // namespace keld
