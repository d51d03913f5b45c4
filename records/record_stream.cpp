// The record stream parser's state machine. Each call of Next() runs until it has one event to
// tell or the piece is used up; a record, a header or a track may thus begin in one piece and end
// in a later one, and the events are the same however the stream is cut.
#include "records/record_stream.h"

#include <cstring>

#include "core/le_bytes.h"
#include "payload/standard_catalogue.h"

namespace keld {

void RecordStream::Feed(const uint8_t* bytes, uint32_t length) {
  in_ = bytes;
  available_ = length;
}

bool RecordStream::ExpectImage(const Geometry& geometry) {
  if (!GeometryAssemblesIntoTracks(geometry)) return false;
  bytesPerSector_ = geometry.bytesPerSector;
  sectorsPerTrack_ = geometry.sectorsPerTrack;
  totalSectors_ = TotalSectors(geometry);
  sectorsDone_ = 0;
  trackFilled_ = 0;
  imageExpected_ = true;
  return true;
}

bool RecordStream::Ended() const { return state_ == State::kImageEnd || state_ == State::kImageDone; }

RecordEvent RecordStream::Next() {
  switch (state_) {
    case State::kTag:
      return TakeTag();
    case State::kHeader:
      return TakeHeader();
    case State::kBody:
      return TakeBody();
    case State::kBodyEnd:
      return EndBody();
    case State::kImage:
      return TakeImage();
    case State::kImageEnd:
      state_ = State::kImageDone;
      return RecordEvent{RecordEventKind::kImageComplete};
    case State::kImageDone:
      // Bytes past the last track: the image is longer than its format.
      if (available_ > 0) return Refuse(kFaultImageTooLong);
      return RecordEvent{};
    case State::kRefused:
      break;
  }
  return refusal_;
}

RecordEvent RecordStream::Refuse(StreamFaultKind fault, uint32_t value, uint32_t minimumRows) {
  refusal_ = Current(RecordEventKind::kRefused);
  refusal_.fault = fault;
  refusal_.value = value;
  refusal_.minimumRows = minimumRows;
  state_ = State::kRefused;
  available_ = 0;
  return refusal_;
}

RecordEvent RecordStream::Current(RecordEventKind kind) const {
  RecordEvent e;
  e.kind = kind;
  e.tag = header_[0];
  e.count = count_;
  e.bodyBytes = bodyBytes_;
  return e;
}

RecordEvent RecordStream::TakeTag() {
  while (available_ > 0) {
    const uint8_t tag = *in_++;
    --available_;
    switch (tag) {
      case layout::kRecordPadding:
        continue;
      case layout::kRecordMessageTable:
        if (messagesSeen_) return Refuse(kFaultRecordOrder);
        messagesSeen_ = true;
        break;
      case layout::kRecordTextTable:
        if (!messagesSeen_ || textsSeen_) return Refuse(kFaultRecordOrder);
        textsSeen_ = true;
        break;
      case layout::kRecordImage:
        if (!imageExpected_) return Refuse(kFaultRecordOrder);
        state_ = State::kImage;
        return RecordEvent{RecordEventKind::kImageStarted, tag};
      default:
        header_[0] = tag;
        return Refuse(kFaultUnknownTag);
    }
    header_[0] = tag;
    headerFilled_ = 1;
    state_ = State::kHeader;
    return TakeHeader();
  }
  return RecordEvent{};
}

RecordEvent RecordStream::TakeHeader() {
  while (headerFilled_ < layout::kTextRecordHeaderBytes && available_ > 0) {
    header_[headerFilled_++] = *in_++;
    --available_;
  }
  if (headerFilled_ < layout::kTextRecordHeaderBytes) return RecordEvent{};
  const uint32_t lengthField = ReadLe32(header_ + layout::kTextRecordLengthAt);
  count_ = ReadLe32(header_ + layout::kTextRecordCountAt);
  bodyBytes_ = 0;
  if (lengthField < layout::kTextRecordCountBytes ||
      lengthField - layout::kTextRecordCountBytes > layout::kMaxTextRecordBytes) {
    return Refuse(kFaultRecordLength, lengthField);
  }
  bodyBytes_ = lengthField - layout::kTextRecordCountBytes;
  const uint32_t minimum = header_[0] == layout::kRecordMessageTable ? kMinimumMessageRows : layout::kTextTableRows;
  // Each text ends in a NUL inside the body, so no body holds more texts than bytes.
  if (count_ < minimum || count_ > bodyBytes_) return Refuse(kFaultRecordCount, count_, minimum);
  bodyFilled_ = 0;
  nuls_ = 0;
  rows_ = 0;
  rowDue_ = true;
  state_ = State::kBody;
  return Current(RecordEventKind::kRecordStarted);
}

RecordEvent RecordStream::TakeBody() {
  if (bodyFilled_ == bodyBytes_) {
    state_ = State::kBodyEnd;
    return EndBody();
  }
  if (rowDue_) {
    rowDue_ = false;
    RecordEvent e = Current(RecordEventKind::kTableRow);
    e.row = rows_++;
    e.offset = bodyFilled_;
    return e;
  }
  if (available_ == 0) return RecordEvent{};
  uint32_t take = bodyBytes_ - bodyFilled_;
  if (take > available_) take = available_;
  // While texts are still being counted, the bytes go up to the next NUL, behind which a row begins.
  if (nuls_ < count_) {
    if (const void* nul = std::memchr(in_, 0, take); nul != nullptr) {
      take = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - in_) + 1;
      rowDue_ = ++nuls_ < count_;
    }
  }
  RecordEvent e = Current(RecordEventKind::kBodyBytes);
  e.data = in_;
  e.size = take;
  e.offset = bodyFilled_;
  in_ += take;
  available_ -= take;
  bodyFilled_ += take;
  return e;
}

RecordEvent RecordStream::EndBody() {
  // A body with texts missing: a row that was due would begin behind its end.
  if (nuls_ < count_) return Refuse(kFaultRecordCount, count_, 0);
  state_ = State::kTag;
  return Current(RecordEventKind::kRecordEnded);
}

RecordEvent RecordStream::TakeImage() {
  if (available_ == 0) return RecordEvent{};
  const uint32_t left = totalSectors_ - sectorsDone_;
  const uint32_t sectors = sectorsPerTrack_ < left ? sectorsPerTrack_ : left;
  const uint32_t needed = sectors * bytesPerSector_ - trackFilled_;
  const uint32_t take = available_ < needed ? available_ : needed;
  RecordEvent e{RecordEventKind::kTrackBytes, layout::kRecordImage};
  e.data = in_;
  e.size = take;
  e.trackSectors = static_cast<uint16_t>(sectors);
  e.trackEnds = take == needed;
  in_ += take;
  available_ -= take;
  trackFilled_ += take;
  if (e.trackEnds) {
    trackFilled_ = 0;
    sectorsDone_ += sectors;
    if (sectorsDone_ == totalSectors_) state_ = State::kImageEnd;
  }
  return e;
}

}  // namespace keld
