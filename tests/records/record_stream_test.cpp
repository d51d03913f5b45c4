// The record stream parser on its own: what it tells about sound streams and about each stream
// outside the format, and the same story for every way the stream is cut into pieces.
#include "records/record_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/le_bytes.h"
#include "payload/standard_catalogue.h"

namespace keld {
namespace {

using Bytes = std::vector<uint8_t>;

// 16-byte sectors, 2 to a track, one head, 3 cylinders, 5 sectors: tracks of 2, 2 and 1 sectors.
Geometry TinyGeometry() {
  Geometry g;
  g.bytesPerSector = 16;
  g.sectorsPerTrack = 2;
  g.heads = 1;
  g.cylinders = 3;
  g.totalSectors16 = 5;
  return g;
}
// 5 sectors of 16 bytes: 80 bytes of image.
constexpr size_t kTinyImageBytes = 5 * 16;

// Takes the length field as an argument so that refusal cases can write one that does not fit the
// body; the shorter overload writes body size + 4.
void Record(Bytes* s, uint8_t tag, const std::string& body, uint32_t count, uint32_t lengthField) {
  s->push_back(tag);
  uint8_t field[4];
  WriteLe32(field, lengthField);
  s->insert(s->end(), field, field + 4);
  WriteLe32(field, count);
  s->insert(s->end(), field, field + 4);
  s->insert(s->end(), body.begin(), body.end());
}
void Record(Bytes* s, uint8_t tag, const std::string& body, uint32_t count) {
  Record(s, tag, body, count, static_cast<uint32_t>(body.size()) + 4);
}

// Holds 92 empty texts and then "last", 97 bytes in all, for a count of kMinimumMessageRows. The
// expected story shows that count as 93.
const std::string kMessages = std::string(kMinimumMessageRows - 1, '\0') + std::string("last\0", 5);
// Holds "Label\0" (6 bytes), "Two\r\nlines\0" (11), an empty text (1) and "\x03XYZ\0" (5), 23
// bytes in all. The four rows therefore begin at offsets 0, 6, 17 and 18.
const std::string kTexts = std::string("Label\0Two\r\nlines\0\0\x03XYZ\0", 23);

Bytes Image(size_t bytes) {
  Bytes image(bytes);
  // Gives 1 for offset 0, 161 for offset 32 (417 mod 256) and 65 for offset 64 (833 mod 256).
  // These are the first bytes that the story shows for the three tracks.
  for (size_t k = 0; k < bytes; ++k) image[k] = static_cast<uint8_t>(k * 13 + 1);
  return image;
}

// One NUL before the first tag and two between the records check that padding is skipped wherever
// a tag is due.
Bytes Sound(size_t imageBytes = kTinyImageBytes) {
  Bytes s{0x00};  // padding where a tag is due
  Record(&s, 0x80, kMessages, kMinimumMessageRows);
  s.push_back(0x00);
  s.push_back(0x00);
  Record(&s, 0x02, kTexts, 4);
  s.push_back(0xFF);
  const Bytes image = Image(imageBytes);
  s.insert(s.end(), image.begin(), image.end());
  return s;
}

// Drives a stream as the restorer and keldpack do (the image is let come once the texts have
// ended) and writes down what it told, with bytes gathered per record and per track, so that the
// story does not depend on where the pieces were cut.
// `cuts`: the positions at which a new piece begins, in order.
std::string Story(const Bytes& stream, const std::vector<size_t>& cuts, const Geometry& geometry = TinyGeometry()) {
  RecordStream parser;
  std::string story;
  std::string gathered;
  size_t at = 0;
  for (size_t next = 0;; ++next) {
    // After the last cut, the piece runs to the end of the stream; with no cuts, the whole stream
    // is one piece.
    const size_t end = next < cuts.size() ? cuts[next] : stream.size();
    parser.Feed(stream.data() + at, static_cast<uint32_t>(end - at));
    at = end;
    RecordEvent e;
    // Every event the new bytes make possible is drained before the next piece is fed. Draining
    // stops at kNeedInput, or at kRefused, which ends the story.
    for (e = parser.Next(); e.kind != RecordEventKind::kNeedInput && e.kind != RecordEventKind::kRefused;
         e = parser.Next()) {
      switch (e.kind) {
        case RecordEventKind::kRecordStarted:
          story += "start " + std::to_string(e.tag) + " count " + std::to_string(e.count) + " body " +
                   std::to_string(e.bodyBytes) + "\n";
          gathered.clear();
          break;
        case RecordEventKind::kTableRow:
          // Since rows and body bytes carry offsets into the record, the story can check them
          // against what was gathered, however the pieces fell.
          EXPECT_EQ(e.offset, gathered.size()) << "a row begins where the bytes handed on so far end";
          story += "row " + std::to_string(e.row) + " at " + std::to_string(e.offset) + "\n";
          break;
        case RecordEventKind::kBodyBytes:
          EXPECT_EQ(e.offset, gathered.size());
          gathered.append(reinterpret_cast<const char*>(e.data), e.size);
          break;
        case RecordEventKind::kRecordEnded:
          story += "end " + std::to_string(e.tag) + " [" + gathered + "]\n";
          // ExpectImage is called when the text table ends and before any image byte is parsed. A
          // false return ends the story there.
          if (e.tag == 0x02 && !parser.ExpectImage(geometry)) return story + "geometry refused\n";
          break;
        case RecordEventKind::kImageStarted:
          story += "image\n";
          gathered.clear();
          break;
        case RecordEventKind::kTrackBytes:
          gathered.append(reinterpret_cast<const char*>(e.data), e.size);
          // Track bytes are gathered until trackEnds, so a track split over pieces is told once.
          // Its first byte shows which part of the image it holds.
          if (e.trackEnds) {
            story += "track of " + std::to_string(e.trackSectors) + " sectors, " + std::to_string(gathered.size()) +
                     " bytes from " + std::to_string(static_cast<uint8_t>(gathered[0])) + "\n";
            gathered.clear();
          }
          break;
        case RecordEventKind::kImageComplete:
          story += "image complete\n";
          break;
        default:
          break;
      }
    }
    if (e.kind == RecordEventKind::kRefused) {
      // A refusal must last: the next call to Next refuses again.
      EXPECT_EQ(parser.Next().kind, RecordEventKind::kRefused) << "a refusal stays";
      return story + "refused " + std::to_string(e.fault) + " value " + std::to_string(e.value) + " minimum " +
             std::to_string(e.minimumRows) + "\n";
    }
    // Ends the loop once the last piece has been fed and drained; otherwise the next cut is fed.
    if (at == stream.size()) break;
  }
  // Ended tells a stream that stopped at a proper end from one that was cut short.
  return story + (parser.Ended() ? "ended\n" : "ended early\n");
}

std::string Story(const Bytes& stream, size_t piece, const Geometry& geometry = TinyGeometry()) {
  std::vector<size_t> cuts;
  // Cuts every `piece` bytes: a 10-byte stream with pieces of 3 is cut at 3, 6 and 9.
  for (size_t at = piece; at < stream.size(); at += piece) cuts.push_back(at);
  return Story(stream, cuts, geometry);
}

TEST(RecordStreamTest, ASoundStreamTellsTablesRowsAndTracks) {
  const std::string story = Story(Sound(), 1 << 20);
  // 128 is tag 0x80, and 97 is the 92 NULs plus "last\0". Each of the first 92 texts is empty, so
  // row n begins at offset n.
  std::string expected = "start 128 count 93 body 97\n";
  for (uint32_t row = 0; row < kMinimumMessageRows; ++row) {
    expected += "row " + std::to_string(row) + " at " + std::to_string(row) + "\n";
  }
  expected += "end 128 [" + kMessages + "]\n";
  expected += "start 2 count 4 body 23\nrow 0 at 0\nrow 1 at 6\nrow 2 at 17\nrow 3 at 18\n";
  expected += "end 2 [" + kTexts + "]\nimage\n";
  // Tracks of 2, 2 and 1 sectors take 32, 32 and 16 bytes, beginning at image offsets 0, 32 and
  // 64.
  expected += "track of 2 sectors, 32 bytes from 1\ntrack of 2 sectors, 32 bytes from 161\n";
  expected += "track of 1 sectors, 16 bytes from 65\nimage complete\nended\n";
  EXPECT_EQ(story, expected);
}

// Every stream, cut into pieces of every size and into two pieces at every byte, tells the same.
TEST(RecordStreamTest, EveryCutTellsTheSameStory) {
  Bytes longTexts;
  Record(&longTexts, 0x80, kMessages, kMinimumMessageRows);
  Record(&longTexts, 0x02, std::string("a\0b\0c\0d\0e\0", 10), 4);  // a text behind the last counted
  longTexts.push_back(0xFF);
  const Bytes image = Image(kTinyImageBytes);
  longTexts.insert(longTexts.end(), image.begin(), image.end());
  // Among the streams are one whose image is 3 bytes short and one with a byte too many. Only the
  // sameness of each story across cuts is checked, not what the story says.
  for (const Bytes& stream : {Sound(), Sound(kTinyImageBytes - 3), Sound(kTinyImageBytes + 1), longTexts}) {
    const std::string whole = Story(stream, stream.size());
    // Every piece size must tell the same story as the whole stream fed at once.
    for (size_t piece : {1, 2, 3, 5, 9, 16, 64}) EXPECT_EQ(Story(stream, piece), whole) << "pieces of " << piece;
    // Two pieces split at every byte boundary, so each header field, row and track boundary is
    // split once.
    for (size_t cut = 1; cut < stream.size(); ++cut) EXPECT_EQ(Story(stream, std::vector<size_t>{cut}), whole) << "cut at " << cut;
  }
}

struct Refused {
  const char* what;
  Bytes (*make)();
  StreamFaultKind fault;
  uint32_t value;
  uint32_t minimum;
};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.what; }

class RecordStreamRefusalTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RecordStreamRefusalTest, StreamsOutsideTheFormatAreRefusedWithTheirReason) {
  const Refused& c = GetParam();
  const Bytes stream = c.make();
  const std::string story = Story(stream, stream.size());
  const std::string expected = "refused " + std::to_string(c.fault) + " value " + std::to_string(c.value) +
                               " minimum " + std::to_string(c.minimum) + "\n";
  // Guards the substr below, so that a story shorter than the expected end fails instead of
  // throwing.
  ASSERT_GE(story.size(), expected.size()) << story;
  EXPECT_EQ(story.substr(story.size() - expected.size()), expected) << story;
  // Byte-by-byte feeding must reach the same refusal, with the same story before it.
  EXPECT_EQ(Story(stream, 1), story) << "the same refusal, fed byte by byte";
}

const Refused kRefused[] = {
    {"unknown tag", [] { return Bytes{0x00, 0x33}; }, kFaultUnknownTag, 0, 0},
    {"text table first",
     [] {
       Bytes s;
       Record(&s, 0x02, kTexts, 4);
       return s;
     },
     kFaultRecordOrder, 0, 0},
    {"image tag first", [] { return Bytes{0xFF, 1, 2}; }, kFaultRecordOrder, 0, 0},
    {"two message tables",
     [] {
       Bytes s;
       Record(&s, 0x80, kMessages, kMinimumMessageRows);
       Record(&s, 0x80, kMessages, kMinimumMessageRows);
       return s;
     },
     kFaultRecordOrder, 0, 0},
    {"image tag before the text table",
     [] {
       Bytes s;
       Record(&s, 0x80, kMessages, kMinimumMessageRows);
       s.push_back(0xFF);
       return s;
     },
     kFaultRecordOrder, 0, 0},
    {"two text tables",
     [] {
       Bytes s;
       Record(&s, 0x80, kMessages, kMinimumMessageRows);
       Record(&s, 0x02, kTexts, 4);
       Record(&s, 0x02, kTexts, 4);
       return s;
     },
     kFaultRecordOrder, 0, 0},
    {"a length below its count field", [] { return Bytes{0x80, 3, 0, 0, 0, 93, 0, 0, 0}; }, kFaultRecordLength, 3, 0},
    {"a length above the limit",
     [] {
       Bytes s;
       // Here too the reported value is the length field, one that goes past the limit of 1 << 20.
       Record(&s, 0x80, "", 93, (1u << 20) + 5);
       return s;
     },
     kFaultRecordLength, (1u << 20) + 5, 0},
    {"fewer messages than the program addresses",
     [] {
       Bytes s;
       // The minimum is reported with the count only when the count is below the table's floor: 93
       // for messages, 4 for texts.
       Record(&s, 0x80, std::string(92, '\0'), 92);
       return s;
     },
     kFaultRecordCount, 92, kMinimumMessageRows},
    {"three texts",
     [] {
       Bytes s;
       Record(&s, 0x80, kMessages, kMinimumMessageRows);
       Record(&s, 0x02, std::string("a\0b\0c\0", 6), 3);
       return s;
     },
     kFaultRecordCount, 3, 4},
    {"a count above the body's bytes",
     [] {
       Bytes s;
       // 93 NULs give 93 texts at most, fewer than the count of 94 claims.
       Record(&s, 0x80, std::string(93, '\0'), 94);
       return s;
     },
     kFaultRecordCount, 94, kMinimumMessageRows},
    {"a body with fewer texts than its count",
     [] {
       Bytes s;
       // The count of 100 is above the floor, so the minimum comes back as 0 and only the count is
       // named.
       Record(&s, 0x80, std::string(100, 'x') + std::string(92, '\0'), 100);
       return s;
     },
     kFaultRecordCount, 100, 0},
    {"the last text without its NUL",
     [] {
       Bytes s;
       Record(&s, 0x80, kMessages, kMinimumMessageRows);
       // The final "d" has no NUL, so only three texts are complete for a count of 4.
       Record(&s, 0x02, std::string("a\0b\0c\0d", 7), 4);
       return s;
     },
     kFaultRecordCount, 4, 0},
    {"an image longer than its format",
     [] {
       Bytes s = Sound();
       // One byte past the 80-byte image is refused as too long.
       s.push_back(0x00);
       return s;
     },
     kFaultImageTooLong, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordStreamRefusalTest, ::testing::ValuesIn(kRefused));

TEST(RecordStreamTest, AStreamThatStopsShortHasNotEnded) {
  const size_t whole = Sound().size();
  // Inside the message table, just before the image's tag, inside the last track.
  for (size_t cut : {size_t{50}, whole - kTinyImageBytes - 1, whole - 1}) {
    Bytes s = Sound();
    s.resize(cut);
    const std::string story = Story(s, 7);
    // 12 is the length of "ended early\n".
    EXPECT_EQ(story.substr(story.size() - 12), "ended early\n") << "cut at " << cut;
  }
  // A parser fed nothing has not ended.
  EXPECT_FALSE(RecordStream().Ended()) << "an empty stream";
}

TEST(RecordStreamTest, AGeometryThatCannotBeAssembledIsNotTaken) {
  Geometry none = TinyGeometry();
  none.sectorsPerTrack = 0;
  Geometry large = TinyGeometry();
  large.bytesPerSector = 4096;
  // 4096 times 16 is 65,536 bytes, a track of exactly 64 KiB, which must be refused as well.
  large.sectorsPerTrack = 16;
  large.cylinders = 1;
  for (const Geometry& g : {none, large}) {
    const std::string story = Story(Sound(), 1 << 20, g);
    // 17 is the length of "geometry refused\n".
    EXPECT_EQ(story.substr(story.size() - 17), "geometry refused\n");
    RecordStream parser;
    // The same refusal must come from a fresh parser asked before any stream has been fed.
    EXPECT_FALSE(parser.ExpectImage(g));
  }
}

}  // namespace
}  // namespace keld
