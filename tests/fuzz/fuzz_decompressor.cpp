// Fuzz harness: the decompressor over any compressed stream, with every delivery checked against
// its promise (at most 32,768 bytes, never empty) and a consumer that sometimes stops it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "payload/decompressor.h"

namespace {

uint32_t gDeliveries = 0;
uint32_t gStopAt = 0;

int32_t Consume(const uint8_t* block, uint32_t length) {
  if (length == 0 || length > keld::kDeliveryBytes) std::abort();
  volatile uint8_t sink = block[0] ^ block[length - 1];
  (void)sink;
  return ++gDeliveries == gStopAt ? keld::kStatusStopped : keld::kStatusOk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  keld::ResetRestoreState();
  keld::RestoreState& s = keld::gState;
  gDeliveries = 0;
  gStopAt = data[0] % 4;  // 0: never stop
  // The header's compressed length may claim less or more than the file holds.
  s.payload.compressedRemaining = static_cast<int32_t>(size - 1) - (data[1] % 3 == 0 ? static_cast<int32_t>(data[1] % 17) : 0) +
                          (data[1] % 3 == 1 ? 100 : 0);
  s.payload.payloadFile = fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb");
  if (s.payload.payloadFile == nullptr) return 0;
  s.payload.inputBuffer = static_cast<uint8_t*>(std::malloc(keld::kInputBufferBytes));
  if (keld::StartDecompressor() == keld::kStatusOk) keld::RunDecompressor(Consume);
  keld::FinishDecompressor();
  std::free(s.payload.inputBuffer);
  s.payload.inputBuffer = nullptr;
  std::fclose(s.payload.payloadFile);
  s.payload.payloadFile = nullptr;
  return 0;
}
