// The decompressor: the payload's raw DEFLATE stream into the record stream, in deliveries of
// 32,768 bytes (the last one shorter).
#pragma once

#include <cstdint>

namespace keld {

constexpr uint32_t kDeliveryBytes = 32768;

// Receives one delivery; returns 0 to go on, any other status to stop the decoding.
using BlockConsumer = int32_t (*)(const uint8_t* block, uint32_t length);

// Allocates the window and the engine; 0, or 8 when the memory cannot be had.
int32_t StartDecompressor();
// Decodes the stream from gState.payloadFile, taking at most gState.compressedRemaining bytes,
// and hands every delivery to `consumer`. Returns 0, 1 (bad or cut-off data), 2 (a bad block type),
// 3 (out of memory), or the status with which the consumer stopped it.
int32_t RunDecompressor(BlockConsumer consumer);
void FinishDecompressor();

}  // namespace keld
