// The record parser's part of the shared record: the tables it builds, where it stands in the
// record stream, the image's geometry and the track being assembled with its position.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/disk_geometry.h"
#include "core/payload_format.h"

namespace keld {

// A table of NUL-terminated texts: one block holding the record body and an array of pointers into it.
struct TextTable {
  char** entries = nullptr;
  char* body = nullptr;
  uint32_t count = 0;
  uint32_t bodyBytes = 0;
};

struct ParserRecord {
  // Built by the parser; released by the entry at the end.
  TextTable messageTable;
  TextTable textTable;
  std::atomic<int> messageTableReady{0};  // parser: the message table is whole and "DialogInit" exists
  std::atomic<int> passwordProtected{0};  // parser: the text table carries the password marker

  // Where the record stream stands, as the restorer follows it; the stream's own position between
  // deliveries is the record parser's. All written by the parser.
  uint8_t parseState = kParseTag;
  uint32_t trackFilled = 0;
  uint16_t trackSectors = 0;
  uint32_t sectorsRemaining = 0;
  uint32_t totalSectors = 0;
  int imageComplete = 0;  // the last track has been handed on

  // The image's geometry: set by the restore job from the payload's, before the parser runs.
  Geometry geometry;
  uint16_t cylinderCount = 0;
  // The position of the next track: set to 0 by the restore job, the parser and the track writer,
  // moved on by the track position code.
  uint16_t currentCylinder = 0;
  uint16_t currentHead = 0;

  // The track being assembled and the read-back track: allocated by the parser (image file, Test
  // only) or the track writer (diskette), freed by the restore job.
  uint8_t* trackBuffer = nullptr;
  uint8_t* verifyBuffer = nullptr;
  uint16_t trackBytes = 0;
};

}  // namespace keld
