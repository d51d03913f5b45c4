// The restorer's decompressor: its own file's compressed stream into the record stream, in
// deliveries of 32,768 bytes (the last one shorter).
#pragma once

#include <cstdint>

#include "payload/inflater.h"

namespace keld {

// Receives one delivery; returns 0 to go on, any other status to stop the decoding.
using BlockConsumer = int32_t (*)(const uint8_t* block, uint32_t length);

// Allocates the window and the engine; 0, or 8 when the memory cannot be had.
int32_t StartDecompressor();
// Decodes the stream from gState.payload.payloadFile, taking at most gState.payload.compressedRemaining bytes
// through gState.payload.inputBuffer, and hands every delivery to `consumer`, keeping each of its results
// in stopCode and outcome. kStopped when the consumer stopped it (its status is then in stopCode).
InflateResult RunDecompressor(BlockConsumer consumer);
void FinishDecompressor();

}  // namespace keld
