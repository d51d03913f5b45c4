// The decompressor: delivery sizes, the consumer's stop, bad and cut-off streams, and the checksum.
#include <gtest/gtest.h>

#include <numeric>

#include "payload/decompressor.h"
#include "payload/image_checksum.h"
#include "core/status_codes.h"
#include "tests/support/payload_file_fixture.h"

namespace keld {
namespace {

using testing::Bytes;
using testing::Deflate;

std::vector<uint32_t> deliveries;
Bytes received;
int32_t stopWith = 0;

int32_t Record(const uint8_t* block, uint32_t length) {
  deliveries.push_back(length);
  received.insert(received.end(), block, block + length);
  return stopWith;
}

class DecompressorTest : public testing::PayloadFileTest {
 protected:
  // Decodes `stream` followed by `trailer` bytes that belong to no stream.
  InflateResult Run(const Bytes& stream, int32_t remaining = -1, const Bytes& trailer = Bytes(9, 0x82)) {
    deliveries.clear();
    received.clear();
    Bytes file = stream;
    file.insert(file.end(), trailer.begin(), trailer.end());
    Open(file);
    gState.payload.compressedRemaining = remaining >= 0 ? remaining : static_cast<int32_t>(stream.size());
    Bytes input(kInputBufferBytes);
    gState.payload.inputBuffer = input.data();
    EXPECT_EQ(StartDecompressor(), kStatusOk);
    const InflateResult result = RunDecompressor(Record);
    FinishDecompressor();
    gState.payload.inputBuffer = nullptr;
    stopWith = 0;
    return result;
  }
};

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>((k * 31) ^ (k >> 9));
  return b;
}

TEST_F(DecompressorTest, DeliveriesAreWholeWindowsAndOneRemainder) {
  const Bytes data = Pattern(1478402);
  for (int level : {0, 9}) {
    ASSERT_EQ(Run(Deflate(data, level)), InflateResult::kDone) << "level " << level;
    EXPECT_EQ(deliveries.size(), 46u);
    EXPECT_EQ(deliveries.back(), 3842u);
    EXPECT_EQ(received, data);
  }
  ASSERT_EQ(Run(Deflate(Pattern(65536))), InflateResult::kDone);
  EXPECT_EQ(deliveries, (std::vector<uint32_t>{32768, 32768}));
}

TEST_F(DecompressorTest, AnEmptyStoredFinalBlockDeliversNothing) {
  EXPECT_EQ(Run({0x01, 0x00, 0x00, 0xFF, 0xFF}), InflateResult::kDone);
  EXPECT_TRUE(deliveries.empty());
}

TEST_F(DecompressorTest, TheConsumersStatusStopsTheDecoding) {
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    stopWith = 5;
    EXPECT_EQ(Run(Deflate(Pattern(200000), 6, strategy)), InflateResult::kStopped);
    EXPECT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(gState.job.stopCode.load(), 5);
    EXPECT_EQ(gState.job.outcome.load(), 5);
  }
}

TEST_F(DecompressorTest, BadAndCutOffStreamsEndWithTheirCodes) {
  // Nothing to read: the first block header is made of one bits, a final block of type 3.
  EXPECT_EQ(Run(Deflate(Pattern(1000)), 0), InflateResult::kBadBlock);
  EXPECT_TRUE(deliveries.empty());
  // A stored block whose NLEN is not the complement of LEN.
  EXPECT_EQ(Run({0x01, 0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5}), InflateResult::kBadData);
  // A block of type 3.
  EXPECT_EQ(Run({0x07}), InflateResult::kBadBlock);
  // A stream cut in the middle ends (here or on a bad code) instead of decoding for ever.
  const Bytes whole = Deflate(Pattern(300000));
  const InflateResult cut = Run(Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
  EXPECT_TRUE(cut == InflateResult::kBadData || cut == InflateResult::kBadBlock) << static_cast<int32_t>(cut);
  // The file ends before the length the header gave.
  EXPECT_NE(Run(Bytes(whole.begin(), whole.begin() + 100), 5000, {}), InflateResult::kDone);
}

TEST_F(DecompressorTest, BytesAfterTheFinalBlockHaveNoEffect) {
  const Bytes data = Pattern(40000);
  ASSERT_EQ(Run(Deflate(data), -1, Bytes(20000, 0x00)), InflateResult::kDone);
  EXPECT_EQ(received, data);
}

TEST(ImageChecksum, StandardCrc32InPieces) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(UpdateChecksum(0, digits, 9), 0xCBF43926u);
  EXPECT_EQ(UpdateChecksum(UpdateChecksum(0, digits, 4), digits + 4, 5), 0xCBF43926u);
  EXPECT_EQ(UpdateChecksum(0x1234u, digits, 0), 0x1234u);
  EXPECT_EQ(UpdateChecksum(0x1234u, digits, -3), 0x1234u);
}

}  // namespace
}  // namespace keld
