// The payload's byte layout and the record stream's tags: the one description that the packer,
// keldpack's reader and the restorer's header reader and record parser all build on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace keld::layout {

// Payload header. Offsets count from the payload's first byte.
constexpr size_t kGeometryAt = 0;            // the 36-byte DiskGeometry
constexpr size_t kMarkerAt = 36;             // uint16 marker
constexpr size_t kCompressedLengthAt = 38;   // uint32 length of the compressed stream
constexpr size_t kChecksumRecordAt = 42;     // optional record: tag, uint32 length 4, uint32 CRC-32
constexpr uint16_t kPayloadMarker = 0x55AA;  // stored as AA 55; a checksum record may follow
constexpr size_t kPayloadHeaderBytesWithoutChecksum = 42;
constexpr size_t kPayloadHeaderBytes = 51;

// Header and trailer records share one shape: a tag byte, a uint32 length, that many bytes.
constexpr size_t kRecordLeadBytes = 5;
constexpr uint8_t kHeaderChecksumTag = 0x85;
constexpr uint8_t kTrailerChecksumTag = 0x82;
constexpr uint8_t kSignatureTag = 0x81;
constexpr uint32_t kChecksumContentBytes = 4;
constexpr size_t kChecksumRecordBytes = kRecordLeadBytes + kChecksumContentBytes;
constexpr size_t kSignatureContentBytes = 37;
constexpr size_t kSignatureRecordBytes = kRecordLeadBytes + kSignatureContentBytes;
constexpr size_t kPayloadTrailerBytes = kChecksumRecordBytes + kSignatureRecordBytes;

// Tags of the record stream.
constexpr uint8_t kRecordPadding = 0x00;       // skipped where a tag is due
constexpr uint8_t kRecordTextTable = 0x02;     // label, message to user, technical data, password marker
constexpr uint8_t kRecordMessageTable = 0x80;  // the numbered messages
constexpr uint8_t kRecordImage = 0xFF;         // the raw sectors in track order, to the end of the stream

// A text record: tag, uint32 length (the count field plus the body), uint32 count, then the body
// of count NUL-terminated texts.
constexpr size_t kTextRecordHeaderBytes = 9;
constexpr size_t kTextRecordLengthAt = 1;
constexpr size_t kTextRecordCountAt = 5;
constexpr uint32_t kTextRecordCountBytes = 4;
// Bodies larger than this are outside the format (the catalogue is a few kilobytes): the restorer
// refuses them, so the packer never writes one.
constexpr uint32_t kMaxTextRecordBytes = 1u << 20;
constexpr uint32_t kTextTableRows = 4;
constexpr uint32_t kPasswordMarkerRow = 3;

}  // namespace keld::layout

namespace keld {

// Values of RestoreState::parseState: where the restorer stands in the record stream. The two
// header values are no longer taken: a record header cut by the end of a delivery is the record
// parser's own business.
enum ParseState : uint8_t {
  kParseTag = 0x00,                                  // the next byte is a record's tag
  kParseTextHeader = layout::kRecordTextTable,       // collecting the text table's length and count
  kParseMessageHeader = layout::kRecordMessageTable, // collecting the message table's length and count
  kParseTextBody = 0xFC,                             // copying the text table's body
  kParseGoAhead = 0xFD,                              // texts shown; waiting for OK, then preparing the output
  kParseMessageBody = 0xFE,                          // copying the message table's body
  kParseImage = layout::kRecordImage,                // assembling image tracks to the end of the stream
};

}  // namespace keld
