// The payload header: offset check, geometry, marker, compressed length, checksum record.
#include <gtest/gtest.h>

#include <cstring>

#include "core/disk_geometry.h"
#include "payload/payload_header.h"
#include "core/status_codes.h"
#include "tests/support/payload_file_fixture.h"

namespace keld {
namespace {

using testing::Bytes;

// Read puts this many filler bytes before the header, so the header never starts at the file's
// beginning; StreamStart subtracts the same amount to measure from the header.
constexpr uint32_t kOffset = 100;

// A whole header of 51 bytes: 1.44 MB geometry, marker AA 55, compressed length 824,934 and the
// checksum record with CRC 0xE297FA34.
const Bytes kExampleHeader = {
    0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x40, 0x0B, 0xF0, 0x09, 0x00, 0x12, 0x00, 0x02, 0x00,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x50, 0x00, 0x07,
    0x02, 0x00, 0xAA, 0x55, 0x66, 0x96, 0x0C, 0x00, 0x85, 0x04, 0x00, 0x00, 0x00, 0x34, 0xFA, 0x97, 0xE2};

class PayloadHeaderTest : public testing::PayloadFileTest {
 protected:
  // Builds a file of kOffset bytes of 0x4D, then `header`, then `streamBytes` bytes of 0x77 that
  // follow the header, and reads the header at kOffset; the cut tests pass 0 so the file ends
  // exactly where the header was cut.
  int32_t Read(const Bytes& header, size_t streamBytes = 16) {
    Bytes file(kOffset, 0x4D);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), streamBytes, 0x77);
    Open(file);
    return ReadPayloadHeader(gState.payload.payloadFile, kOffset);
  }
  // The reader leaves the file positioned where the compressed stream begins; this gives that
  // position counted from the header's first byte.
  long StreamStart() const { return std::ftell(gState.payload.payloadFile) - static_cast<long>(kOffset); }
};

// A test that reads several payloads leaves none of their files behind.
TEST_F(PayloadHeaderTest, PayloadFilesAreGoneOnceOpen) {
  ASSERT_EQ(Read(kExampleHeader), kStatusOk);
  const std::string first = path_;
  ASSERT_EQ(Read(kExampleHeader), kStatusOk);
  // access returns 0 only for an existing path, so a nonzero result here means the test expects
  // the earlier payload file to be gone once it was opened.
  EXPECT_NE(access(first.c_str(), F_OK), 0) << first;
  EXPECT_NE(access(path_.c_str(), F_OK), 0) << path_;
}

TEST_F(PayloadHeaderTest, AWholeHeaderFillsEveryField) {
  ASSERT_EQ(Read(kExampleHeader), kStatusOk);
  EXPECT_EQ(gState.payload.payloadMagic, 0x55AA);
  EXPECT_EQ(gState.payload.compressedRemaining, 824934);
  EXPECT_EQ(gState.payload.hasStoredChecksum, 1);
  EXPECT_EQ(gState.payload.storedChecksum, 0xE297FA34u);
  // 80 cylinders × 2 heads × 18 sectors per track = 2880 sectors, and 2880 × 512 bytes =
  // 1,474,560.
  EXPECT_EQ(gState.payload.imageBytes, 1474560u);
  // The stream follows the 42 bytes of geometry, marker and length and the 9-byte checksum record:
  // 42 + 9 = 51.
  EXPECT_EQ(StreamStart(), 51);
  EXPECT_EQ(std::memcmp(gState.payload.bootParameters, kExampleHeader.data(), kBootParameterBytes), 0);
  // The built-in 1.44 MB row is the same record.
  EXPECT_EQ(std::memcmp(kGeometryTable[4], kExampleHeader.data(), kDiskGeometryBytes), 0);
  const Geometry g = UnpackGeometry(gState.payload.payloadGeometry);
  EXPECT_EQ(g.cylinders, 80);
  EXPECT_EQ(g.sectorsPerTrack, 18);
  EXPECT_EQ(g.heads, 2);
  EXPECT_EQ(g.deviceType, 7);
}

TEST_F(PayloadHeaderTest, WithoutAChecksumRecordTheStreamStartsAt42) {
  // Bytes 36 and 37 hold the marker; with both zeroed the header ends after 42 bytes and the
  // reader must not look for a checksum record.
  Bytes noMarker(kExampleHeader.begin(), kExampleHeader.begin() + 42);
  noMarker[36] = noMarker[37] = 0;
  ASSERT_EQ(Read(noMarker), kStatusOk);
  EXPECT_EQ(gState.payload.hasStoredChecksum, 0);
  EXPECT_EQ(StreamStart(), 42);
}

TEST_F(PayloadHeaderTest, AnotherTagWhereTheChecksumRecordWouldBeIsStreamData) {
  Bytes notARecord = kExampleHeader;
  // The marker stays but the byte at 42 is no longer the record's tag, so those bytes count as
  // stream and storedChecksum stays 0.
  notARecord[42] = 0x84;
  ASSERT_EQ(Read(notARecord), kStatusOk);
  EXPECT_EQ(gState.payload.hasStoredChecksum, 0);
  EXPECT_EQ(gState.payload.storedChecksum, 0u);
  EXPECT_EQ(StreamStart(), 42);
}

// The parameter is how many header bytes the file keeps.
class PayloadHeaderCutTest : public PayloadHeaderTest, public ::testing::WithParamInterface<long> {};

TEST_P(PayloadHeaderCutTest, CutShortHeadersAreIncomplete) {
  // streamBytes is 0, so no stream data stands in for the missing header bytes and each cut must
  // end in kStatusReadFault.
  EXPECT_EQ(Read(Bytes(kExampleHeader.begin(), kExampleHeader.begin() + GetParam()), 0), kStatusReadFault);
}

// Inside the geometry, inside the length, before and inside the checksum record.
INSTANTIATE_TEST_SUITE_P(KeptBytes, PayloadHeaderCutTest, ::testing::Values(20, 37, 40, 45));

TEST_F(PayloadHeaderTest, AnOffsetOutsideTheFileIsRefused) {
  Open(Bytes(50, 1));
  // An offset equal to the file's 50 bytes leaves no header behind it, so it is refused like an
  // offset far past the end.
  EXPECT_EQ(ReadPayloadHeader(gState.payload.payloadFile, 50), kStatusBadOffset);
  EXPECT_EQ(ReadPayloadHeader(gState.payload.payloadFile, 4000), kStatusBadOffset);
  EXPECT_EQ(ReadPayloadHeader(gState.payload.payloadFile, 0), kStatusBadOffset);  // a program without payload
}

// The parser on bytes alone: where the stream starts, and which cuts are incomplete.
TEST(ParsePayloadHeader, StreamStartAndCuts) {
  Bytes noRecord = kExampleHeader;
  noRecord[42] = 0x84;
  Bytes wrongLength = kExampleHeader;
  wrongLength[43] = 5;
  Bytes noMarker = kExampleHeader;
  // Zeroing one marker byte is enough for the parser to treat the header as having no marker.
  noMarker[36] = 0;
  // `size` may be less than the bytes held, so the parser sees a cut header; the test expects
  // streamAt to read 42 even for the cuts that fail.
  const struct {
    const char* name;
    Bytes bytes;
    size_t size;
    int32_t status;
    size_t streamAt;
    bool checksum;
  } cases[] = {
      {"whole header", kExampleHeader, 51, kStatusOk, 51, true},
      {"no checksum record behind the marker", noRecord, 51, kStatusOk, 42, false},
      {"a record whose length is not 4", wrongLength, 51, kStatusOk, 42, false},
      {"no marker: 42 bytes are enough", noMarker, 42, kStatusOk, 42, false},
      {"marker, record cut", kExampleHeader, 50, kStatusReadFault, 42, false},
      {"length cut", kExampleHeader, 41, kStatusReadFault, 42, false},
      {"geometry cut", kExampleHeader, 30, kStatusReadFault, 42, false},
  };
  for (const auto& c : cases) {
    PayloadHeader h;
    EXPECT_EQ(ParsePayloadHeader(c.bytes.data(), c.size, &h), c.status) << c.name;
    EXPECT_EQ(h.streamAt, c.streamAt) << c.name;
    EXPECT_EQ(h.hasStoredChecksum, c.checksum) << c.name;
  }
  // Packing the built-in 1.44 MB row with the same length and CRC must give the 51 bytes above
  // byte for byte, marker and checksum record included.
  uint8_t packed[layout::kPayloadHeaderBytes];
  PackPayloadHeader(UnpackGeometry(kGeometryTable[4]), 824934, 0xE297FA34, packed);
  EXPECT_EQ(Bytes(packed, packed + sizeof packed), kExampleHeader) << "the packer writes what the parser reads";
}

TEST(DiskGeometry, ThirtyTwoBitTotalsAndTheTable) {
  Geometry g = UnpackGeometry(kGeometryTable[5]);
  EXPECT_EQ(TotalSectors(g), 5760u);
  // With the 16-bit total zero, the count of 5760 must come from the 32-bit field and survive a
  // pack and unpack.
  g.totalSectors16 = 0;
  g.totalSectors32 = 5760;
  uint8_t raw[kDiskGeometryBytes];
  PackGeometry(g, raw);
  EXPECT_EQ(TotalSectors(UnpackGeometry(raw)), 5760u);
  const uint32_t expected[] = {640, 720, 1440, 2400, 2880, 5760};
  for (size_t row = 0; row < kGeometryTableRows; ++row) {
    const Geometry t = UnpackGeometry(kGeometryTable[row]);
    EXPECT_EQ(TotalSectors(t), expected[row]);
    // Each row's total must equal its own cylinders × heads × sectors per track, e.g. row 4: 80 ×
    // 2 × 18 = 2880.
    EXPECT_EQ(static_cast<uint32_t>(t.cylinders) * t.heads * t.sectorsPerTrack, expected[row]);
  }
}

}  // namespace
}  // namespace keld
