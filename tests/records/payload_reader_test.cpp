// Inspecting a self-restoring image file: a stub with its anchor, then a payload behind it.
#include "records/payload_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/le_bytes.h"
#include "payload/payload_header.h"
#include "payload/payload_writer.h"
#include "payload/standard_catalogue.h"
#include "payload/stub_patch.h"
#include "tests/support/payload_file_fixture.h"
#include "tests/support/test_support.h"

namespace keld {
namespace {

// Each test writes one file under the test temp folder and removes it in TearDown. The process id
// in the name keeps test runs that happen at the same time apart.
class PayloadReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ::testing::TempDir() + "payload_reader_" + std::to_string(getpid()) + ".keld";
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // A program of `stubBytes` bytes with one anchor, patched to point behind itself.
  static std::vector<uint8_t> Stub(size_t stubBytes, size_t anchorAt) {
    std::vector<uint8_t> stub(stubBytes, 0x90);
    PayloadAnchor(stub.data() + anchorAt);
    // The four bytes behind the anchor hold the payload offset. They start at zero, the value the
    // bare-program case below reads as no payload.
    std::fill_n(stub.begin() + static_cast<long>(anchorAt + kPayloadAnchorBytes), 4, 0);
    return stub;
  }

  // The offset is patched to the stub's own size, so the payload starts right behind the stub: at
  // 3000 by default, as the first test checks. The image is every sector of the geometry, filled
  // with 0xE5.
  std::vector<uint8_t> File(const PayloadContents& c, size_t stubBytes = 3000, size_t anchorAt = 700) {
    std::vector<uint8_t> file = Stub(stubBytes, anchorAt);
    std::string error;
    // These checks use EXPECT rather than ASSERT, because ASSERT cannot return from a function
    // that yields a value.
    EXPECT_TRUE(PatchPayloadOffset(&file, static_cast<uint32_t>(file.size()), &error)) << error;
    std::vector<uint8_t> payload;
    const Geometry& g = c.geometry;
    EXPECT_TRUE(testing::BuildPayload(c, std::vector<uint8_t>(size_t{TotalSectors(g)} * g.bytesPerSector, 0xE5), &payload,
                             &error))
        << error;
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
  }

  void Write(const std::vector<uint8_t>& bytes) {
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }

  std::string path_;
};

TEST_F(PayloadReaderTest, ReportsGeometryTextsAndChecksum) {
  PayloadContents c;
  // Row 2 of the geometry table is 80 cylinders of 9 sectors, and its image is 737280 bytes.
  c.geometry = UnpackGeometry(kGeometryTable[2]);
  c.texts = {"Disk 1", "Read me\r\n", "", ""};
  const std::vector<uint8_t> file = File(c);
  Write(file);

  PayloadInfo info;
  std::string error;
  ASSERT_TRUE(ReadPayloadInfo(path_, &info, &error)) << error;
  EXPECT_EQ(info.fileBytes, file.size());
  EXPECT_EQ(info.payloadOffset, 3000u);
  EXPECT_EQ(info.geometry.cylinders, 80);
  EXPECT_EQ(info.geometry.sectorsPerTrack, 9);
  EXPECT_EQ(info.imageBytes, 737280u);
  EXPECT_TRUE(info.hasMarker);
  EXPECT_TRUE(info.hasStoredChecksum);
  // The stored checksum is the little-endian word at byte 47 of the header, which starts at the
  // payload offset 3000.
  EXPECT_EQ(info.storedChecksum, ReadLe32(&file[3000 + 47]));
  // The compressed bytes are everything between the header and the trailer.
  EXPECT_EQ(info.compressedBytes, file.size() - 3000 - layout::kPayloadHeaderBytes - layout::kPayloadTrailerBytes);
  EXPECT_EQ(info.messageCount, 110u);
  EXPECT_EQ(info.texts, (std::vector<std::string>{"Disk 1", "Read me\r\n", "", ""}));
  EXPECT_FALSE(info.passwordProtected);
}

TEST_F(PayloadReaderTest, APasswordMarkerMeansProtected) {
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[0]);
  // A marker of a single character is enough to mark the payload as protected.
  c.texts.passwordMarker = "x";
  Write(File(c));
  PayloadInfo info;
  std::string error;
  ASSERT_TRUE(ReadPayloadInfo(path_, &info, &error)) << error;
  EXPECT_TRUE(info.passwordProtected);
}

// An anchor that straddles the reader's scan pieces is still found.
TEST_F(PayloadReaderTest, AnchorAcrossAScanPiece) {
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[0]);
  // The stub is 1 MiB plus 4096 bytes, with its anchor 7 bytes before the 1 MiB mark. A scan that
  // reads in pieces ending at that mark meets the anchor split across two of them.
  Write(File(c, (1u << 20) + 4096, (1u << 20) - 7));
  PayloadInfo info;
  std::string error;
  ASSERT_TRUE(ReadPayloadInfo(path_, &info, &error)) << error;
  EXPECT_EQ(info.payloadOffset, (1u << 20) + 4096);
}

TEST_F(PayloadReaderTest, DamagedFilesAreRefusedWithAReason) {
  PayloadContents c;
  c.geometry = UnpackGeometry(kGeometryTable[0]);
  // Every case damages its own copy of this file and expects the error to contain its says text.
  const std::vector<uint8_t> good = File(c);
  const struct {
    const char* name;
    std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
    const char* says;
  } cases[] = {
      {"empty file", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }, "no payload anchor"},
      {"bare program", [](std::vector<uint8_t> f) {
         // Only the 3000-byte stub remains, and its offset field is cleared.
         f.resize(3000);
         WriteLe32(&f[700 + kPayloadAnchorBytes], 0);
         return f;
       }, "bare keld"},
      {"second anchor in the program", [](std::vector<uint8_t> f) {
         PayloadAnchor(&f[2000]);
         return f;
       }, "more than once"},
      {"offset beyond the end", [](std::vector<uint8_t> f) {
         // An offset of 90000000 lies far past the file's few thousand bytes.
         WriteLe32(&f[700 + kPayloadAnchorBytes], 90000000);
         return f;
       }, "beyond the end"},
      {"cut inside the stream", [](std::vector<uint8_t> f) {
         // Cutting 200 bytes past the offset leaves the header whole, since the noise case takes
         // it as 51 bytes, so the cut falls inside the stream.
         f.resize(3000 + 200);
         return f;
       }, "cut short"},
      {"cut inside the header", [](std::vector<uint8_t> f) {
         f.resize(3000 + 20);
         return f;
       }, "header"},
      {"stream replaced by noise", [](std::vector<uint8_t> f) {
         // Overwrites the first 64 stream bytes. Its says is empty, which every error contains, so
         // this case checks only the refusal.
         for (size_t i = 3000 + 51; i < 3000 + 51 + 64; ++i) f[i] = static_cast<uint8_t>(i * 37 + 11);
         return f;
       }, ""},
  };
  for (const auto& t : cases) {
    Write(t.damage(good));
    PayloadInfo info;
    std::string error;
    EXPECT_FALSE(ReadPayloadInfo(path_, &info, &error)) << t.name;
    EXPECT_NE(error.find(t.says), std::string::npos) << t.name << ": " << error;
  }
  PayloadInfo info;
  std::string error;
  // A file that does not exist is refused too.
  EXPECT_FALSE(ReadPayloadInfo(path_ + ".missing", &info, &error));
  EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

// A file whose compressed stream is `records` as given, behind a stub and a header for `g`.
std::vector<uint8_t> FileWithRecords(const std::vector<uint8_t>& records, const Geometry& g, uint32_t checksum = 0) {
  // Builds by hand what Stub(3000, 700) builds, because Stub belongs to the fixture and this
  // function stands outside it.
  std::vector<uint8_t> file(3000, 0x90);
  PayloadAnchor(&file[700]);
  std::fill_n(file.begin() + 700 + kPayloadAnchorBytes, 4, 0);
  std::string error;
  EXPECT_TRUE(PatchPayloadOffset(&file, 3000, &error)) << error;
  // The records are deflated just as given, so streams outside the format reach the reader
  // unchanged.
  const std::vector<uint8_t> stream = testing::Deflate(records);
  uint8_t header[layout::kPayloadHeaderBytes];
  // The header gives the geometry, the stream length and a checksum. The checksum stays 0 unless
  // the caller passes one, and only the sound stream below does.
  PackPayloadHeader(g, static_cast<uint32_t>(stream.size()), checksum, header);
  file.insert(file.end(), header, header + sizeof header);
  file.insert(file.end(), stream.begin(), stream.end());
  file.insert(file.end(), layout::kPayloadTrailerBytes, 0);
  return file;
}

// A record is its tag byte, a little-endian length, a little-endian count, then the body. The
// length defaults to the body plus the 4-byte count field, so four empty texts give 8. A nonzero
// lengthField replaces that default.
void AppendRecord(std::vector<uint8_t>* s, uint8_t tag, const std::string& body, uint32_t count,
                  uint32_t lengthField = 0) {
  s->push_back(tag);
  uint8_t field[4];
  WriteLe32(field, lengthField != 0 ? lengthField : static_cast<uint32_t>(body.size()) + 4);
  s->insert(s->end(), field, field + 4);
  WriteLe32(field, count);
  s->insert(s->end(), field, field + 4);
  s->insert(s->end(), body.begin(), body.end());
}

// The record parser's refusals, in keldpack's words: each names what is wrong and its numbers.
TEST_F(PayloadReaderTest, RecordStreamsOutsideTheFormatAreRefusedInKeldpacksWords) {
  const Geometry g = UnpackGeometry(kGeometryTable[0]);
  const size_t imageBytes = size_t{TotalSectors(g)} * g.bytesPerSector;
  // These are four empty texts, each only its NUL.
  const std::string texts("\0\0\0\0", 4);
  using Records = std::vector<uint8_t>;
  const auto messages = [] {
    Records s;
    AppendRecord(&s, 0x80, StandardCatalogueBody(), kStandardCatalogueRows);
    return s;
  };
  // The image record is the tag 0xFF followed directly by the raw image bytes, with no length or
  // count field.
  const auto whole = [&](size_t image) {
    Records s = messages();
    AppendRecord(&s, 0x02, texts, 4);
    s.push_back(0xFF);
    s.insert(s.end(), image, 0xE5);
    return s;
  };
  const struct {
    const char* name;
    Records records;
    bool decode;  // the fault lies in the image: only a whole decoding reaches it
    const char* says;
  } cases[] = {
      {"unknown tag", {0x00, 0x5A}, false, "unknown record tag 0x5A"},
      {"text table first", [&] { Records s; AppendRecord(&s, 0x02, texts, 4); return s; }(), false,
       "records out of order"},
      {"image before the texts", [&] { Records s = messages(); s.push_back(0xFF); return s; }(), false,
       "records out of order"},
      {"impossible length", {0x80, 2, 0, 0, 0, 110, 0, 0, 0}, false, "the message table has an impossible length 2"},
      {"too few messages", [] { Records s; AppendRecord(&s, 0x80, std::string(92, '\0'), 92); return s; }(), false,
       "the message table holds 92 texts, fewer than 93"},
      {"three texts", [&] { Records s = messages(); AppendRecord(&s, 0x02, "\0\0\0", 3); return s; }(), false,
       "the text table holds 3 texts, fewer than 4"},
      {"a count above the body", [&] { Records s = messages(); AppendRecord(&s, 0x02, texts, 5); return s; }(), false,
       "the text table holds fewer texts than its count"},
      {"texts missing from the body",
       [&] { Records s = messages(); AppendRecord(&s, 0x02, std::string("\0\0\0x", 4), 4); return s; }(), false,
       "the text table holds fewer texts than its count"},
      {"no image record", [&] { Records s = messages(); AppendRecord(&s, 0x02, texts, 4); return s; }(), false,
       "the record stream ends before the image"},
      {"image too short", whole(imageBytes - 1), true, "the image ends before its diskette format does"},
      {"image too long", whole(imageBytes + 1), true, "the image is longer than its diskette format"},
  };
  // Among the cases, the length 2 is shorter than the 4-byte count it must cover. A message table
  // needs at least 93 texts, as its error says.
  for (const auto& t : cases) {
    Write(FileWithRecords(t.records, g));
    PayloadInfo info;
    DecodeResult result;
    std::string error;
    // Only DecodePayload reaches faults in the image length, so only those cases decode; the rest
    // read the info alone.
    const bool sound = t.decode ? DecodePayload(path_, nullptr, {}, &info, &result, &error)
                                : ReadPayloadInfo(path_, &info, &error);
    EXPECT_FALSE(sound) << t.name;
    // The error must match exactly here, not merely contain the text as in the damaged-file test.
    EXPECT_EQ(error, t.says) << t.name;
  }
  // The same stream with the image whole is sound, so each case above fails for its own fault.
  const std::vector<uint8_t> image(imageBytes, 0xE5);
  // The stored checksum is zlib's crc32 of the image, so this stream carries the true checksum of
  // its image.
  Write(FileWithRecords(whole(imageBytes), g, static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(imageBytes)))));
  PayloadInfo info;
  DecodeResult result;
  std::string error;
  EXPECT_TRUE(DecodePayload(path_, nullptr, {}, &info, &result, &error)) << error;
  // The decoded image is the whole format: every sector of g.
  EXPECT_EQ(result.imageBytes, imageBytes);
}

}  // namespace
}  // namespace keld
