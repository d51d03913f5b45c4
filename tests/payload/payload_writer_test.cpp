// The payload writer: header bytes, the record stream inside the raw DEFLATE stream, the trailer,
// and the refusals.
#include "payload/payload_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/le_bytes.h"
#include "records/message_catalogue.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

// Builds a repeatable test image of alternating 4096-byte blocks: even blocks count i % 251, and
// odd blocks take the top byte of a linear congruential generator seeded with 12345. The same size
// always gives the same bytes.
std::vector<uint8_t> PatternImage(size_t bytes) {
  std::vector<uint8_t> image(bytes);
  uint32_t x = 12345;
  for (size_t i = 0; i < bytes; ++i) {
    // Half pattern, half noise, so the stream holds both matches and literals.
    x = x * 1103515245u + 12345u;
    // (i / 4096) % 2 picks the block kind. For example, i = 5000 falls in block 1 and gets noise,
    // while i = 300 falls in block 0 and gets 300 % 251 = 49. The generator advances on every
    // byte, including pattern bytes.
    image[i] = (i / 4096) % 2 ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>(i % 251);
  }
  return image;
}

// Inflates a raw DEFLATE stream, which must end exactly at the end of `in`.
std::vector<uint8_t> Inflate(const uint8_t* in, size_t size) {
  z_stream z{};
  // Window bits of -15 make zlib expect raw DEFLATE, with no zlib header or Adler-32 trailer
  // around it.
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  z.next_in = const_cast<uint8_t*>(in);
  z.avail_in = static_cast<uInt>(size);
  int rc;
  // Drains the output through a 64 KiB buffer and appends only what each round produced (sizeof
  // buffer - avail_out). Any return other than Z_OK, including an error, ends the loop and is then
  // checked against Z_STREAM_END.
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "the compressed length covers the stream exactly";
  inflateEnd(&z);
  return out;
}

// Contents for geometry row 4 at a chosen level. The tests pair it with a 1474560-byte image,
// which is the size the writer accepts for that row.
PayloadContents Contents1440(int level) {
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[4]);
  c.level = level;
  return c;
}

TEST(PayloadWriter, HeaderOfA144MbImage) {
  const std::vector<uint8_t> image = PatternImage(1474560);
  std::vector<uint8_t> payload;
  std::string error;
  ASSERT_TRUE(testing::BuildPayload(Contents1440(9), image, &payload, &error)) << error;

  // These are the first 38 header bytes, compared byte for byte. The compressed length follows at
  // offset 38 and is checked separately, because it depends on what the compressor produced.
  const uint8_t expected[] = {0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 0xE0, 0x00, 0x40, 0x0B, 0xF0, 0x09, 0x00,
                              0x12, 0x00, 0x02, 0x00, 0,    0,    0,    0,    0,    0,    0,    0,    0,
                              0,    0,    0,    0,    0,    0x50, 0x00, 0x07, 0x02, 0x00, 0xAA, 0x55};
  // Guards the fixed-offset reads below against a payload too short to hold them.
  ASSERT_GE(payload.size(), layout::kPayloadHeaderBytes + layout::kPayloadTrailerBytes);
  EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + sizeof expected),
            std::vector<uint8_t>(expected, expected + sizeof expected));
  const uint32_t compressed = ReadLe32(payload.data() + 38);
  // The payload is exactly header, compressed stream and trailer, so the length at offset 38 must
  // account for every byte between them.
  EXPECT_EQ(payload.size(), layout::kPayloadHeaderBytes + compressed + layout::kPayloadTrailerBytes);
  const uint32_t crc = static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(image.size())));
  // Offset 42 holds a record with tag 0x85 and little-endian length 4. Its body at offset 47 is
  // the CRC-32 of the uncompressed image, which puts the compressed stream at offset 51.
  const uint8_t record[] = {0x85, 0x04, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::memcmp(payload.data() + 42, record, sizeof record), 0);
  EXPECT_EQ(ReadLe32(payload.data() + 47), crc);

  // The trailer is a 0x82 record repeating the image CRC (bytes 0 to 8), then a 0x81 record of
  // length 37 whose body starts at trailer + 14.
  const uint8_t* trailer = payload.data() + layout::kPayloadHeaderBytes + compressed;
  EXPECT_EQ(trailer[0], 0x82);
  EXPECT_EQ(ReadLe32(trailer + 1), 4u);
  EXPECT_EQ(ReadLe32(trailer + 5), crc);
  EXPECT_EQ(trailer[9], 0x81);
  EXPECT_EQ(ReadLe32(trailer + 10), 37u);
  // Skipping 6 body bytes leaves 31 for the identification: 30 characters and a NUL, which fills
  // the 37-byte body exactly.
  const char* identification = reinterpret_cast<const char*>(trailer + 14 + 6);
  EXPECT_EQ(identification[30], '\0');
  EXPECT_EQ(std::strlen(identification), 30u);
  EXPECT_NE(std::string(identification).find("KELD"), std::string::npos);
}

// The record stream is the same whatever the compression level and compressor.
TEST(PayloadWriter, StreamHoldsCatalogueTextsAndImageAtEveryLevel) {
  const std::vector<uint8_t> image = PatternImage(327680);
  for (const PayloadCompressor compressor : {PayloadCompressor::kWholeImage, PayloadCompressor::kStreaming})
  for (int level = 0; level <= kHighestLevel; ++level) {
    // All compressor and level combinations run in one test, so each failure is labelled with its
    // level and compressor.
    SCOPED_TRACE("level " + std::to_string(level) +
                 (compressor == PayloadCompressor::kWholeImage ? ", whole image" : ", streaming"));
    PayloadContents c;
    c.geometry = UnpackGeometry(kGeometryTable[0]);
    c.level = level;
    c.compressor = compressor;
    c.texts.label = "L";
    // CR LF and a byte above 0x7F check that texts are stored exactly as given, with no
    // translation.
    c.texts.technicalData = "line 1\r\nline \xB0 2";
    std::vector<uint8_t> payload;
    std::string error;
    ASSERT_TRUE(testing::BuildPayload(c, image, &payload, &error)) << error;
    // Inflates exactly the span given by the length at offset 38. Inflate fails if the stream ends
    // early or leaves bytes over.
    const std::vector<uint8_t> stream =
        Inflate(payload.data() + layout::kPayloadHeaderBytes, ReadLe32(payload.data() + 38));

    const std::string body = StandardCatalogueBody();
    // The size check comes before indexing: the stream must hold the catalogue record, a 9-byte
    // texts header and at least the image tag.
    ASSERT_GT(stream.size(), 9 + body.size() + 9);
    // Each record is a tag byte, a little-endian length and a four-byte count, so 9 bytes precede
    // the body. The length also counts the count field, which is why the catalogue's length is
    // body.size() + 4.
    EXPECT_EQ(stream[0], 0x80);
    EXPECT_EQ(ReadLe32(&stream[1]), body.size() + 4);
    EXPECT_EQ(ReadLe32(&stream[5]), kStandardCatalogueRows);
    EXPECT_EQ(std::string(stream.begin() + 9, stream.begin() + 9 + static_cast<long>(body.size())), body);

    const size_t text = 9 + body.size();
    // There are four NUL-terminated texts: the label "L", an empty one, the 16-byte technical
    // data, and the empty password marker. That gives 2 + 1 + 17 + 1 = 21 bytes, and the explicit
    // length keeps the embedded NULs.
    const std::string texts = std::string("L\0\0line 1\r\nline \xB0 2\0\0", 21);
    EXPECT_EQ(stream[text], 0x02);
    EXPECT_EQ(ReadLe32(&stream[text + 1]), texts.size() + 4);
    EXPECT_EQ(ReadLe32(&stream[text + 5]), 4u);
    EXPECT_EQ(std::string(stream.begin() + static_cast<long>(text + 9),
                          stream.begin() + static_cast<long>(text + 9 + texts.size())),
              texts);

    // The image record is a lone 0xFF tag with no length field. The image runs to the end of the
    // stream, so the stream size must be exactly imageTag + 1 + image.size().
    const size_t imageTag = text + 9 + texts.size();
    EXPECT_EQ(stream[imageTag], 0xFF);
    ASSERT_EQ(stream.size(), imageTag + 1 + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), stream.begin() + static_cast<long>(imageTag + 1)));
  }
}

TEST(PayloadWriter, EmptyTextsAreSingleNuls) {
  std::vector<uint8_t> payload;
  std::string error;
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[0]);
  // Given messages replace the standard catalogue in the 0x80 record, and resize pads the list
  // with empty rows.
  c.messages = {"a", "", "bc"};
  c.messages.resize(kMinimumMessageRows);  // the fewest rows the restorer takes
  ASSERT_TRUE(testing::BuildPayload(c, std::vector<uint8_t>(327680, 0xF6), &payload, &error)) << error;
  const std::vector<uint8_t> stream = Inflate(payload.data() + layout::kPayloadHeaderBytes, ReadLe32(payload.data() + 38));
  // The catalogue record has length 100 and 93 rows. "a\0", "\0" and "bc\0" take 6 bytes, and the
  // 90 padding rows take one NUL each, so 96 + 4 = 100.
  std::vector<uint8_t> start = {0x80, 100, 0, 0, 0, 93, 0, 0, 0, 'a', 0, 0, 'b', 'c', 0};
  start.insert(start.end(), 90, 0);
  // Default texts are four empty strings: a texts record of length 8 (the count plus four NULs), a
  // count of 4, and then the image tag 0xFF.
  start.insert(start.end(), {0x02, 8, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0xFF});
  ASSERT_GT(stream.size(), start.size());
  EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + static_cast<long>(start.size())), start);
}

// A source that hands out small odd pieces gives the same record stream as one that hands out all.
TEST(PayloadWriter, ImageIsTakenInAnyPieces) {
  const std::vector<uint8_t> image = PatternImage(368640);
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[1]);
  std::vector<uint8_t> whole;
  std::string error;
  ASSERT_TRUE(testing::BuildPayload(c, image, &whole, &error)) << error;

  std::vector<uint8_t> pieced;
  size_t at = 0;
  // Hands out at most 777 bytes per call whatever the capacity, and returns 0 once the image is
  // used up.
  const ImageSource source = [&](uint8_t* buffer, size_t capacity) -> long {
    const size_t n = std::min({capacity, size_t{777}, image.size() - at});
    std::memcpy(buffer, image.data() + at, n);
    at += n;
    return static_cast<long>(n);
  };
  PayloadSink sink;
  // The sink keeps every appended byte in pieced. Overwrite lets the writer change bytes it has
  // already appended at absolute offset p, so this memcpy relies on p + n lying within what was
  // appended.
  sink.append = [&](const uint8_t* d, size_t n) {
    pieced.insert(pieced.end(), d, d + n);
    return true;
  };
  sink.overwrite = [&](uint64_t p, const uint8_t* d, size_t n) {
    std::memcpy(pieced.data() + p, d, n);
    return true;
  };
  PayloadSummary summary;
  // WritePayload is called directly so the test controls both the source and the sink. The summary
  // reports the sizes and the image checksum.
  ASSERT_TRUE(WritePayload(c, source, sink, &summary, &error)) << error;
  EXPECT_EQ(summary.imageBytes, image.size());
  EXPECT_EQ(summary.payloadBytes, pieced.size());
  EXPECT_EQ(summary.imageChecksum, ReadLe32(pieced.data() + 47));
  // Compares the decompressed streams of both runs. The pieced run's compressed length comes from
  // the summary rather than from the header field.
  EXPECT_EQ(Inflate(pieced.data() + 51, summary.compressedBytes), Inflate(whole.data() + 51, ReadLe32(whole.data() + 38)));
}

// With a password the image goes in through the substitution, while both checksums stay those of
// the image itself: the restorer takes its checksum after undoing the substitution.
TEST(PayloadWriter, StoresTheImageThroughTheSubstitution) {
  const std::vector<uint8_t> image = PatternImage(327680);
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[0]);
  c.texts.passwordMarker = "\x03XYZ";
  std::array<uint8_t, 256> stored;
  // v * 7 + 3 modulo 256 is a permutation because 7 is odd, so it passes the writer's permutation
  // check.
  for (uint32_t v = 0; v < 256; ++v) stored[v] = static_cast<uint8_t>((v * 7 + 3) & 0xFF);
  c.storedImageByte = stored;
  std::vector<uint8_t> payload;
  std::string error;
  ASSERT_TRUE(testing::BuildPayload(c, image, &payload, &error)) << error;

  const uint32_t compressed = ReadLe32(payload.data() + 38);
  const std::vector<uint8_t> stream = Inflate(payload.data() + layout::kPayloadHeaderBytes, compressed);
  ASSERT_GE(stream.size(), image.size());
  // Everything before the last image.size() bytes of the stream is the catalogue and texts
  // records, searched here as one string.
  const std::string texts(reinterpret_cast<const char*>(stream.data()), stream.size() - image.size());
  EXPECT_NE(texts.find(std::string("\0\x03XYZ\0\xFF", 6)), std::string::npos) << "the marker is stored as given";
  std::vector<uint8_t> expected(image.size());
  // The stored image is each original byte mapped through the table.
  for (size_t k = 0; k < image.size(); ++k) expected[k] = stored[image[k]];
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), stream.end() - static_cast<long>(image.size())));
  const uint32_t crc = static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(image.size())));
  // Both the header CRC at offset 47 and the trailer CRC at trailer + 5 cover the original image,
  // not the substituted bytes.
  EXPECT_EQ(ReadLe32(payload.data() + 47), crc);
  EXPECT_EQ(ReadLe32(payload.data() + layout::kPayloadHeaderBytes + compressed + 5), crc);
}

TEST(PayloadWriter, RefusesContentsOutsideTheFormat) {
  const size_t size = 327680;
  // Each case starts from valid defaults and breaks one rule. The image is 327680 bytes of 1, give
  // or take a byte in the size cases. In the texts case, the label plus four NUL terminators comes
  // to kMaxTextRecordBytes + 1 bytes.
  const struct {
    const char* name;
    size_t imageBytes;
    void (*change)(PayloadContents*);
  } cases[] = {
      {"image one byte short", size - 1, [](PayloadContents*) {}},
      {"image one byte long", size + 1, [](PayloadContents*) {}},
      {"NUL in the label", size, [](PayloadContents* c) { c->texts.label = std::string("a\0b", 3); }},
      {"NUL in the marker", size, [](PayloadContents* c) { c->texts.passwordMarker = std::string(1, '\0'); }},
      {"NUL in a message", size, [](PayloadContents* c) { c->messages = {std::string("x\0", 2)}; }},
      {"level above max", size, [](PayloadContents* c) { c->level = kMaxLevel + 1; }},
      {"level -1", size, [](PayloadContents* c) { c->level = -1; }},
      {"no sectors", size, [](PayloadContents* c) { c->geometry.totalSectors16 = 0; }},
      {"no heads", size, [](PayloadContents* c) { c->geometry.heads = 0; }},
      {"texts larger than the restorer takes", size,
       [](PayloadContents* c) { c->texts.label = std::string(layout::kMaxTextRecordBytes - 3, 'x'); }},
      {"fewer message rows than the restorer takes", size,
       [](PayloadContents* c) { c->messages.assign(kMinimumMessageRows - 1, "m"); }},
      {"a track larger than the restorer assembles", size, [](PayloadContents* c) { c->geometry.sectorsPerTrack = 200; }},
      {"image substitution not a permutation", size,
       [](PayloadContents* c) { c->storedImageByte = std::array<uint8_t, 256>{}; }},
  };
  for (const auto& t : cases) {
    PayloadContents c;
    c.geometry = UnpackGeometry(kGeometryTable[0]);
    // Fresh defaults for each case keep one change from leaking into the next.
    t.change(&c);
    std::vector<uint8_t> payload;
    std::string error;
    EXPECT_FALSE(testing::BuildPayload(c, std::vector<uint8_t>(t.imageBytes, 1), &payload, &error)) << t.name;
    // A refusal must also say why, so an empty error message counts as a failure.
    EXPECT_FALSE(error.empty()) << t.name;
  }
}

TEST(PayloadWriter, SinkAndSourceFailuresAreReported) {
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[0]);
  std::string error;
  PayloadSink sink;
  sink.append = [](const uint8_t*, size_t) { return true; };
  sink.overwrite = [](uint64_t, const uint8_t*, size_t) { return true; };
  // A source returning -1 must fail the write with an error that mentions the read. A null summary
  // pointer is accepted.
  EXPECT_FALSE(WritePayload(c, [](uint8_t*, size_t) -> long { return -1; }, sink, nullptr, &error));
  EXPECT_NE(error.find("read"), std::string::npos) << error;

  int appends = 0;
  // ++appends < 3 accepts the first two appends and refuses the third and every later one, so the
  // writer must notice a sink failure partway through.
  sink.append = [&](const uint8_t*, size_t) { return ++appends < 3; };
  std::vector<uint8_t> image(327680, 7);
  size_t at = 0;
  // This source fills as much of the capacity as the image allows and returns 0 at the end.
  const ImageSource source = [&](uint8_t* b, size_t n) -> long {
    n = std::min(n, image.size() - at);
    std::memcpy(b, image.data() + at, n);
    at += n;
    return static_cast<long>(n);
  };
  EXPECT_FALSE(WritePayload(c, source, sink, nullptr, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace keld
