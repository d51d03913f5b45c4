// The --level max compressor: pieces searched apart and joined into one stream must inflate to the input,
// whatever blocks zopfli chose for them (stored ones for the noise).
#include "payload/smallest_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace keld {
namespace {

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, size_t expected) {
  std::vector<uint8_t> out(expected + 16);
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Text, a stretch of zeros and noise: blocks of each kind, and references across piece borders.
std::vector<uint8_t> MixedInput() {
  std::vector<uint8_t> data;
  const std::string line = "A self-restoring diskette image, line ";
  for (int k = 0; data.size() < 12000; ++k) {
    const std::string text = line + std::to_string(k * 7919 % 1000) + "\r\n";
    data.insert(data.end(), text.begin(), text.end());
  }
  data.insert(data.end(), 9000, 0);
  uint32_t noise = 12345;
  for (int k = 0; k < 6000; ++k) {
    noise = noise * 1103515245u + 12345u;
    data.push_back(static_cast<uint8_t>(noise >> 24));
  }
  const std::vector<uint8_t> again(data.begin(), data.begin() + 5000);
  data.insert(data.end(), again.begin(), again.end());
  return data;
}

TEST(SmallestDeflate, PiecesJoinIntoOneStream) {
  const std::vector<uint8_t> input = MixedInput();
  // Piece sizes that end pieces at many bit positions, one piece, and a piece per byte or so.
  for (const size_t piece : {size_t{1} << 20, size_t{8191}, size_t{3000}, size_t{997}}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    uint64_t last = 0;
    int reports = 0;
    const std::vector<uint8_t> stream = DeflateSmallest(
        input,
        [&](uint64_t done, uint64_t total) {
          EXPECT_EQ(total, input.size());
          EXPECT_GT(done, last);
          last = done;
          ++reports;
        },
        piece);
    EXPECT_EQ(Inflate(stream, input.size()), input);
    EXPECT_EQ(last, input.size());
    EXPECT_EQ(reports, static_cast<int>((input.size() + piece - 1) / piece));
    EXPECT_LT(stream.size(), input.size() / 2);
  }
}

}  // namespace
}  // namespace keld
