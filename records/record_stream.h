// The record stream parser: one resumable state machine over the decompressed payload. It is fed
// pieces of any size and tells its driver, one event at a time, what it found; the restorer and
// keldpack drive the same parser, so the format's rules (tags, record order, limits, counts, the
// image's length) exist once.
#pragma once

#include <cstdint>

#include "core/disk_geometry.h"
#include "core/payload_format.h"
#include "records/stream_faults.h"

namespace keld {

enum class RecordEventKind : uint8_t {
  kNeedInput,      // every byte fed so far is taken: feed the next piece, or see Ended() at the end
  kRecordStarted,  // a text record's header is whole and within the limits: tag, count, bodyBytes
  kTableRow,       // text number `row` of the current record begins at `offset` of its body
  kBodyBytes,      // `size` body bytes at `data`, which belong at `offset` of the current body
  kRecordEnded,    // the current body is whole and holds its `count` texts
  kImageStarted,   // the image record's tag: its tracks follow to the end of the stream
  kTrackBytes,     // `size` image bytes at `data`, the next of the current track; `trackEnds` when whole
  kImageComplete,  // the last track has ended: the stream may end here, and nothing may follow
  kRefused,        // the stream is outside the format: `fault` says why; nothing more is taken
};

struct RecordEvent {
  RecordEventKind kind = RecordEventKind::kNeedInput;
  uint8_t tag = 0;           // the current record's tag; for an unknown tag, that tag
  uint32_t count = 0;        // the current record's count of texts
  uint32_t bodyBytes = 0;    // the current record's body length (its length field less the count field)
  uint32_t row = 0;          // kTableRow
  uint32_t offset = 0;       // kTableRow, kBodyBytes: where in the body
  const uint8_t* data = nullptr;  // kBodyBytes, kTrackBytes: inside the piece fed last
  uint32_t size = 0;
  uint16_t trackSectors = 0;  // kTrackBytes: sectors of the current track (fewer for a last partial track)
  bool trackEnds = false;
  StreamFaultKind fault = kFaultUnknownTag;  // kRefused
  uint32_t value = 0;        // kRefused: the refused length field or count
  uint32_t minimumRows = 0;  // kRefused: the least count the refused record may hold
};

class RecordStream {
 public:
  // Hands over the next piece of the stream; the previous piece must be used up (kNeedInput).
  void Feed(const uint8_t* bytes, uint32_t length);
  // The next event from the pieces fed so far.
  RecordEvent Next();
  // Lets the image record come, laid out in tracks of `geometry`; until then its tag is out of
  // order. Due once the text table has ended. False, and nothing changes, when the geometry cannot
  // be assembled into tracks.
  bool ExpectImage(const Geometry& geometry);
  // Whether the stream may end here: the whole image, and nothing behind it, has been taken.
  bool Ended() const;

 private:
  // Where the parser stands; it moves kTag -> kHeader -> kBody -> kBodyEnd -> kTag (the message
  // table), the same again (the text table), then kTag -> kImage -> kImageEnd -> kImageDone.
  enum class State : uint8_t {
    kTag,        // the next byte is a record's tag; padding is skipped here
    kHeader,     // collecting a text record's length and count, which a piece may cut in two
    kBody,       // handing on a text record's body; a row is due first when rowDue_ is set
    kBodyEnd,    // the body is whole: its texts are counted before it is ended or refused
    kImage,      // handing on image bytes, track by track
    kImageEnd,   // the last track has been handed on; kImageComplete is due
    kImageDone,  // nothing may follow the image
    kRefused,    // a fault was found: every later call returns it again
  };

  RecordEvent Refuse(StreamFaultKind fault, uint32_t value = 0, uint32_t minimumRows = 0);
  RecordEvent TakeTag();
  RecordEvent TakeHeader();
  RecordEvent TakeBody();
  RecordEvent EndBody();
  RecordEvent TakeImage();
  RecordEvent Current(RecordEventKind kind) const;

  State state_ = State::kTag;
  RecordEvent refusal_;
  const uint8_t* in_ = nullptr;  // the unread rest of the piece fed last
  uint32_t available_ = 0;

  // Record order.
  bool messagesSeen_ = false;
  bool textsSeen_ = false;
  bool imageExpected_ = false;

  // The current text record.
  uint8_t header_[layout::kTextRecordHeaderBytes] = {};
  uint32_t headerFilled_ = 0;
  uint32_t count_ = 0;
  uint32_t bodyBytes_ = 0;
  uint32_t bodyFilled_ = 0;
  uint32_t nuls_ = 0;  // texts ended so far; counting stops at count_
  uint32_t rows_ = 0;  // rows announced so far
  bool rowDue_ = false;

  // The image.
  uint32_t bytesPerSector_ = 0;
  uint32_t sectorsPerTrack_ = 0;
  uint32_t totalSectors_ = 0;
  uint32_t sectorsDone_ = 0;  // sectors of the tracks already ended
  uint32_t trackFilled_ = 0;  // bytes of the current track already handed on
};

}  // namespace keld
