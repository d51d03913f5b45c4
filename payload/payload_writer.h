// Builds a payload: header, raw DEFLATE record stream, trailer; used by the packer and by tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/payload_format.h"
#include "core/disk_geometry.h"

namespace keld {

// The numbered levels: 0 to 9 as gzip counts them, 10 to 12 spending more time for less.
constexpr int kHighestLevel = 12;
constexpr int kDefaultLevel = kHighestLevel;
// `--level max`: zopfli's search for the smallest stream DEFLATE allows, many times slower than
// level 12; for images compressed whole (the streaming compressor takes it as 9).
constexpr int kMaxLevel = kHighestLevel + 1;

// Images up to this size are compressed whole, by libdeflate, which finds a smaller stream than
// zlib's streaming deflate; the record stream and its compressed form are then held in memory
// together. Larger images stream through zlib in pieces, so the packer's memory stays a few
// megabytes whatever the image's size.
constexpr uint64_t kWholeImageLimitBytes = 16u << 20;
enum class PayloadCompressor { kBySize, kWholeImage, kStreaming };

// The text table's four texts, in code page 437, in their order in the record.
struct PayloadTexts {
  std::string label;
  std::string messageToUser;
  std::string technicalData;
  std::string passwordMarker;  // empty: the image is stored as it is
};

struct PayloadContents {
  Geometry geometry;
  // Rows of the message table, each without its NUL. Empty: the standard catalogue.
  std::vector<std::string> messages;
  PayloadTexts texts;
  // 0 (stored) to 9 as zlib counts them; 10 to 12 and kMaxLevel spend more time for a smaller
  // stream, as far as the compressor in use can (the streaming one stops at 9).
  int level = kDefaultLevel;
  // Told how far the compression has come, in bytes of the record stream; empty: nobody asks.
  std::function<void(uint64_t done, uint64_t total)> progress;
  PayloadCompressor compressor = PayloadCompressor::kBySize;
  // With a password: entry v is the byte stored for an image byte v, a permutation (see
  // password_protection.h). Without: the image is stored as it is.
  std::optional<std::array<uint8_t, 256>> storedImageByte;
};

// Supplies the image bytes in order: fills up to `capacity` bytes, returns how many (0 at the end),
// or -1 when the image cannot be read.
using ImageSource = std::function<long(uint8_t* buffer, size_t capacity)>;

// Receives the payload: bytes appended in order, and one later overwrite of the header, whose
// compressed length and checksum are known only at the end.
struct PayloadSink {
  std::function<bool(const uint8_t* data, size_t size)> append;
  std::function<bool(uint64_t payloadPosition, const uint8_t* data, size_t size)> overwrite;
};

struct PayloadSummary {
  uint64_t imageBytes = 0;
  uint32_t compressedBytes = 0;
  uint32_t imageChecksum = 0;
  uint64_t payloadBytes = 0;
};

// Writes the whole payload. The image must supply exactly the geometry's total sectors times
// bytesPerSector bytes. On failure returns false with a message in `error`; the sink may then hold
// a partial payload, which the caller discards.
bool WritePayload(const PayloadContents& contents, const ImageSource& image, const PayloadSink& sink,
                  PayloadSummary* summary, std::string* error);

// The payload's first byte, the one at the payload offset, which a password's table reads too.
uint8_t FirstPayloadByte(const Geometry& g);

// The 37 bytes of the signature record's content: "KP", the layout version 1, the compression level,
// two zero bytes, then the identification text with its NUL.
constexpr size_t kIdentificationBytes = 31;
extern const char kIdentificationText[kIdentificationBytes];
void SignatureContent(int level, uint8_t out[layout::kSignatureContentBytes]);

}  // namespace keld
