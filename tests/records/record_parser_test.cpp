// The record stream parser: tables and tracks the same for every way the stream is cut into
// deliveries, image-file and test-only output, and every stream outside the format refused.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/disk_geometry.h"
#include "core/le_bytes.h"
#include "platform/os/replacing_file.h"
#include "platform/os/sync.h"
#include "records/image_file_output.h"
#include "records/message_catalogue.h"
#include "records/record_parser.h"
#include "core/restore_state.h"
#include "core/status_codes.h"

namespace keld {
namespace {

using Bytes = std::vector<uint8_t>;

// 3 cylinders of 2 heads and 9 sectors, but only 50 sectors: the last track holds 5.
Geometry SmallGeometry() {
  Geometry g = UnpackGeometry(kGeometryTable[1]);
  g.cylinders = 3;
  g.totalSectors16 = 50;
  return g;
}

// Lays a record out as the parser reads it: the tag byte, a little-endian 32-bit length that
// covers the 4-byte count field plus the body, the little-endian count, then the body. For the
// 24-byte texts with count 4 that is 1 + 4 + 4 + 24 = 33 bytes, with a length field of 28.
void AppendRecord(Bytes* stream, uint8_t tag, const std::string& body, uint32_t count) {
  stream->push_back(tag);
  uint8_t field[4];
  WriteLe32(field, static_cast<uint32_t>(body.size()) + 4);
  stream->insert(stream->end(), field, field + 4);
  WriteLe32(field, count);
  stream->insert(stream->end(), field, field + 4);
  stream->insert(stream->end(), body.begin(), body.end());
}

// The explicit length of 24 keeps the embedded NULs that a plain C string would stop at: "Label\0"
// (6) and "Message\r\nto you\0" (16) reach 22, and two more NULs give two empty texts, so there
// are four texts for the count of 4.
const std::string kTexts = std::string("Label\0Message\r\nto you\0\0\0", 24);

Bytes Image(size_t bytes) {
  Bytes image(bytes);
  // k * 7 alone repeats every 256 bytes, and the added k >> 8 shifts each 256-byte stretch. A
  // track written out of place or twice therefore changes the bytes compared in the image-file
  // test.
  for (size_t k = 0; k < bytes; ++k) image[k] = static_cast<uint8_t>(k * 7 + (k >> 8));
  return image;
}

// Builds the stream in the only order the refusal cases accept: the message table, then the texts,
// then the 0xFF tag and the raw image. The image has no length field, so its size must match the
// one set from the geometry.
Bytes Stream(const Bytes& image, const std::string& texts = kTexts, uint32_t textCount = 4) {
  Bytes stream;
  AppendRecord(&stream, 0x80, StandardCatalogueBody(), kStandardCatalogueRows);
  stream.push_back(0x00);  // padding where a tag is due
  AppendRecord(&stream, 0x02, texts, textCount);
  stream.push_back(0xFF);
  stream.insert(stream.end(), image.begin(), image.end());
  return stream;
}

class RecordParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test shares gState, so it is reset before each test as well as after.
    ResetRestoreState();
    // The buffer is static, so the pointer stored in gState stays valid for the whole run;
    // TearDown only clears the pointer.
    static char buffer[kMessageBufferBytes];
    gState.dialog.messageBuffer = buffer;
    gState.parser.geometry = SmallGeometry();
    gState.parser.cylinderCount = gState.parser.geometry.cylinders;
    // 512 bytes times the 50 sectors of the small geometry gives 25,600 bytes, the size of the
    // images the tests build with Image(50 * 512).
    gState.payload.imageBytes = 512u * TotalSectors(gState.parser.geometry);
    // Test-only is the default here; the image-file test turns it off to send the tracks to a
    // file.
    gState.job.testOnly = 1;
    // The dialog's side of the hand-over has already happened.
    init_ = platform::CreateSemaphore(1, 1, "DialogInit");
    gState.dialog.threadSem = platform::CreateSemaphore(1, 1, "ThreadSem");
    // Called last, once the geometry, the sizes and the semaphores are in place.
    StartRecordStream();
  }
  void TearDown() override {
    platform::CloseHandle(init_);
    platform::CloseHandle(gState.dialog.dialogInit);
    platform::CloseHandle(gState.dialog.threadSem);
    // Releases the tables and track buffers that the parser filled during the run, before the
    // state is reset.
    for (TextTable* t : {&gState.parser.messageTable, &gState.parser.textTable}) {
      std::free(t->entries);
      std::free(t->body);
    }
    std::free(gState.parser.trackBuffer);
    std::free(gState.parser.verifyBuffer);
    gState.dialog.messageBuffer = nullptr;
    ResetRestoreState();
  }
  // Parses the stream in deliveries of `piece` bytes; the status that ended it, or the end's.
  static int32_t Parse(const Bytes& stream, size_t piece) {
    // Each delivery is min(piece, what is left), so the last delivery may be shorter.
    for (size_t at = 0; at < stream.size(); at += piece) {
      const size_t n = std::min(piece, stream.size() - at);
      // The first nonzero status ends the feed, and later bytes are never delivered. Only a stream
      // whose every delivery was accepted reaches FinishRecordStream, which judges how the stream
      // ended.
      if (const int32_t status = ParseBlock(stream.data() + at, static_cast<uint32_t>(n)); status != 0) return status;
    }
    return FinishRecordStream();
  }
  platform::Semaphore* init_ = nullptr;
};

// The parameter is the size of each delivery.
class RecordParserCutTest : public RecordParserTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(RecordParserCutTest, EveryCutOfTheStreamGivesTheSameTablesAndImage) {
  const size_t piece = GetParam();
  const Bytes image = Image(50 * 512);
  // zlib's crc32 seeded with 0 over the whole image. The parser's running checksum must reach the
  // same value whatever the cut.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, image.data(), static_cast<uInt>(image.size())));
  ASSERT_EQ(Parse(Stream(image), piece), kStatusOk);
  ASSERT_EQ(gState.parser.messageTable.count, kStandardCatalogueRows);
  EXPECT_STREQ(gState.parser.messageTable.entries[65], StandardMessage(65));
  // Row 109 is expected to hold an empty text.
  EXPECT_STREQ(gState.parser.messageTable.entries[109], "");
  ASSERT_EQ(gState.parser.textTable.count, 4u);
  EXPECT_STREQ(gState.parser.textTable.entries[0], "Label");
  EXPECT_STREQ(gState.parser.textTable.entries[1], "Message\r\nto you");
  EXPECT_EQ(gState.parser.passwordProtected.load(), 0);
  EXPECT_EQ(gState.payload.runningChecksum, crc);
  EXPECT_EQ(gState.payload.checksumComplete, 1);
  EXPECT_EQ(gState.parser.currentCylinder, 3);  // the partial last track moved past the last cylinder
}

// Pieces of 1 and 5 bytes split every header and every 4-byte field, while 4096 and 32768 hand
// over many records or tracks in one delivery.
INSTANTIATE_TEST_SUITE_P(Deliveries, RecordParserCutTest, ::testing::Values(1, 5, 4096, 32768));

TEST_F(RecordParserTest, ImageFileReceivesTheTracksInOrder) {
  const Bytes image = Image(50 * 512);
  // Test-only is off, so the tracks go to the image file. checksumComplete stays 0 in this mode,
  // as checked below.
  gState.job.testOnly = 0;
  char path[] = "/tmp/keld_parser_image_XXXXXX";
  // mkstemp creates the file under a unique name; it is closed at once because ReplacingFile opens
  // the path itself.
  close(mkstemp(path));
  gState.imageOutput.imageFile = new platform::ReplacingFile;
  std::string error;
  ASSERT_TRUE(gState.imageOutput.imageFile->Open(path, &error)) << error;
  ASSERT_EQ(Parse(Stream(image), 32768), kStatusOk);
  EXPECT_EQ(gState.payload.checksumComplete, 0);
  // Through the image file's own commit, which writes the tracks it still holds.
  ASSERT_EQ(CommitImageFile(), kStatusOk);
  // The buffer is 10 bytes larger than the image, so a file holding extra bytes reads back longer
  // and fails the comparison instead of being cut to size.
  Bytes written(image.size() + 10);
  std::FILE* f = std::fopen(path, "rb");
  written.resize(std::fread(written.data(), 1, written.size(), f));
  std::fclose(f);
  std::remove(path);
  EXPECT_EQ(written, image);
}

struct RefusedStream {
  const char* what;
  Bytes (*make)();
};
// Lets gtest print the case's label in its output instead of the raw struct.
void PrintTo(const RefusedStream& c, std::ostream* os) { *os << c.what; }

class RecordParserRefusalTest : public RecordParserTest, public ::testing::WithParamInterface<RefusedStream> {};

TEST_P(RecordParserRefusalTest, StreamsOutsideTheFormatAreRefused) {
  // Each refused stream must end in kStatusReadFault, whether ParseBlock stops it partway or
  // FinishRecordStream finds it at the end.
  const int32_t status = Parse(GetParam().make(), 32768);
  EXPECT_EQ(status, kStatusReadFault);
}

const RefusedStream kRefusedStreams[] = {
    {"image longer than its format",
     [] {
       Bytes s = Stream(Image(50 * 512));
       s.push_back(0x12);
       return s;
     }},
    {"image shorter than its format",
     [] {
       Bytes s = Stream(Image(50 * 512));
       // Drops the last 100 image bytes. Every record is still whole, so only the end of the
       // stream can show the loss.
       s.resize(s.size() - 100);
       return s;
     }},
    {"unknown tag",
     [] {
       Bytes s = Stream(Image(50 * 512));
       // Replaces the first tag, 0x80, with a tag outside the format.
       s[0] = 0x33;
       return s;
     }},
    {"text table before the messages",
     [] {
       Bytes s;
       AppendRecord(&s, 0x02, kTexts, 4);
       return s;
     }},
    {"fewer than 93 messages",
     [] {
       Bytes s;
       AppendRecord(&s, 0x80, std::string(60, '\0'), 60);
       return s;
     }},
    {"a count above the texts of the body",
     [] {
       Bytes s;
       // A count of 100 over a body of 100 'x' and 92 NULs gives only 92 NUL-ended texts.
       AppendRecord(&s, 0x80, std::string(100, 'x') + std::string(92, '\0'), 100);
       return s;
     }},
    {"a length below its count field", [] { return Bytes{0x80, 0x02, 0, 0, 0, 110, 0, 0, 0}; }},
    {"a length no payload needs", [] { return Bytes{0x80, 0xFF, 0xFF, 0xFF, 0x7F, 110, 0, 0, 0}; }},
    {"three texts", [] { return Stream(Image(50 * 512), std::string("a\0b\0c\0", 6), 3); }},
    {"nothing after the text table",
     [] {
       Bytes s = Stream(Image(50 * 512));
       // Cuts away the image and its 0xFF tag, 50 * 512 + 1 bytes, so the stream ends right after
       // the text table.
       s.resize(s.size() - 50 * 512 - 1);
       return s;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordParserRefusalTest, ::testing::ValuesIn(kRefusedStreams));

struct UnassembledGeometry {
  uint16_t bytesPerSector;
  uint16_t sectorsPerTrack;
};
void PrintTo(const UnassembledGeometry& g, std::ostream* os) {
  *os << g.sectorsPerTrack << " sectors of " << g.bytesPerSector << " bytes";
}

class RecordParserGeometryTest : public RecordParserTest,
                                 public ::testing::WithParamInterface<UnassembledGeometry> {};

TEST_P(RecordParserGeometryTest, AGeometryThatCannotBeAssembledIsRefused) {
  // Only the sector size and the track length change here. imageBytes and cylinderCount keep the
  // values SetUp derived from the small geometry.
  gState.parser.geometry.bytesPerSector = GetParam().bytesPerSector;
  gState.parser.geometry.sectorsPerTrack = GetParam().sectorsPerTrack;
  EXPECT_EQ(Parse(Stream(Image(50 * 512)), 32768), kStatusReadFault);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordParserGeometryTest,
                         ::testing::Values(UnassembledGeometry{512, 0},      // no sectors per track
                                           UnassembledGeometry{4096, 36}));  // a track above 64 KiB

TEST_F(RecordParserTest, AStopSeenByTheParserEndsTheRun) {
  const Bytes stream = Stream(Image(50 * 512));
  // The first 5000 bytes are accepted; the stop flag is set only after that. The next delivery
  // returns kStatusStopped and leaves that status in both jobStatus and outcome.
  ASSERT_EQ(ParseBlock(stream.data(), 5000), kStatusOk);
  gState.job.cancelled = 1;
  EXPECT_EQ(ParseBlock(stream.data() + 5000, 100), kStatusStopped);
  EXPECT_EQ(gState.job.jobStatus.load(), kStatusStopped);
  EXPECT_EQ(gState.job.outcome.load(), kStatusStopped);
}

}  // namespace
}  // namespace keld
