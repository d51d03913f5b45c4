// The record stream parser: message table, text table, go-ahead, and the image track by track.
#pragma once

#include <cstdint>

namespace keld {

// Begins a new record stream: whatever an earlier one left behind is forgotten.
void StartRecordStream();
// Parses one delivery of the record stream; 0 to go on, otherwise the status that ends the run.
int32_t ParseBlock(const uint8_t* block, uint32_t length);
// After the last delivery: 0 when the stream ended where the format says it must (after the whole
// image), otherwise shows why and returns the status that ends the run.
int32_t FinishRecordStream();
// The drive phase of the go-ahead: opens the target drive (a fatal status shown and kept in
// jobStatus) and initialises the track writer. 0, or the status that ends the run.
int32_t PrepareDiskette();

}  // namespace keld
