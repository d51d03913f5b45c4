// Payload inspection. The anchor is found by a scan of the program part; from there on the file is
// read by the restorer's own code (its header reader, its decoder with its 32 KiB deliveries, its
// record parser, substitution table and checksum), each with state of this inspection's own, so
// nothing of the restorer's run record is touched. What is only counted (the message table) is not
// kept, so memory follows what the file holds.
#include "records/payload_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/le_bytes.h"
#include "core/payload_format.h"
#include "core/program_version.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "payload/image_checksum.h"
#include "payload/inflater.h"
#include "payload/password_marker.h"
#include "payload/payload_header.h"
#include "payload/stub_patch.h"
#include "payload/substitution_table.h"
#include "records/record_stream.h"

namespace keld {

namespace {

constexpr size_t kScanBytes = 1 << 20;
// The walker's own reason to stop the decompressor: it has what it wanted, or knows what is wrong.
constexpr int32_t kWalkStop = 0x4B57;

bool ReadAt(std::FILE* f, uint64_t position, uint8_t* out, size_t size) {
  if (fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  return std::fread(out, 1, size, f) == size;
}

// The version named by the record behind kVersionRecordLead in `data`, if one is there.
void FindVersion(const uint8_t* data, size_t size, std::string* version) {
  const size_t lead = sizeof kVersionRecordLead - 1;
  const uint8_t* end = data + size;
  for (const uint8_t* p = data; version->empty(); ++p) {
    p = std::search(p, end, kVersionRecordLead, kVersionRecordLead + lead);
    if (p == end) return;
    // The lead alone (a program's search text) is followed by its NUL, a record by a digit.
    const uint8_t* v = p + lead;
    size_t n = 0;
    while (v + n < end && n < 32 && ((v[n] >= '0' && v[n] <= '9') || v[n] == '.' || v[n] == '-' ||
                                     (v[n] >= 'a' && v[n] <= 'z'))) {
      ++n;
    }
    if (n > 0 && v[0] >= '0' && v[0] <= '9' && v + n < end && v[n] == '\0') {
      version->assign(reinterpret_cast<const char*>(v), n);
    }
  }
}

// Scans the file for the anchor up to the payload that the first anchor names, so that a second
// anchor in the program part is noticed; the program's version record is looked for on the way.
bool LocatePayload(std::FILE* f, uint64_t fileBytes, PayloadInfo* info, std::string* error) {
  std::vector<uint8_t> buffer(kScanBytes + kPayloadAnchorBytes + 64);
  const size_t keep = std::max<size_t>(kPayloadAnchorBytes, sizeof kVersionRecordLead + 32);
  size_t carried = 0;
  uint64_t base = 0;  // file position of buffer[0]
  size_t anchors = 0;
  int64_t lastAnchorAt = -1;  // the carried bytes are scanned twice; an anchor counts once
  uint64_t limit = fileBytes;
  while (base + carried < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kScanBytes, limit - base - carried));
    if (!ReadAt(f, base + carried, buffer.data() + carried, want)) {
      *error = "cannot read the file";
      return false;
    }
    const size_t have = carried + want;
    for (size_t at : FindPayloadAnchors(buffer.data(), have)) {
      if (static_cast<int64_t>(base + at) <= lastAnchorAt) continue;
      lastAnchorAt = static_cast<int64_t>(base + at);
      if (++anchors == 1) {
        const uint64_t first = base + at;
        uint8_t raw[4];
        if (first + kPayloadAnchorBytes + 4 > fileBytes ||
            !ReadAt(f, first + kPayloadAnchorBytes, raw, sizeof raw)) {
          *error = "the file ends inside the payload offset";
          return false;
        }
        info->payloadOffset = ReadLe32(raw);
        if (info->payloadOffset == 0) {
          *error = "the file is a bare keld program and carries no payload";
          return false;
        }
        if (info->payloadOffset < first + kPayloadAnchorBytes + 4) {
          *error = "the payload offset " + std::to_string(info->payloadOffset) + " points into the program part";
          return false;
        }
        if (info->payloadOffset < limit) limit = info->payloadOffset;
      } else if (base + at < limit) {
        *error = "the program part holds the payload anchor more than once";
        return false;
      }
    }
    FindVersion(buffer.data(), std::min<uint64_t>(have, limit - base), &info->stubVersion);
    // Keep the last bytes, which may hold the start of an anchor or a version that this read cut.
    carried = std::min(have, keep);
    std::memmove(buffer.data(), buffer.data() + have - carried, carried);
    base += have - carried;
  }
  if (anchors == 0) {
    *error = "the file is not a self-restoring image file (no payload anchor)";
    return false;
  }
  if (info->payloadOffset > fileBytes) {
    *error = "the payload offset " + std::to_string(info->payloadOffset) + " lies beyond the end of the file (" +
             std::to_string(fileBytes) + " bytes)";
    return false;
  }
  return true;
}

// Walks the record stream with the restorer's record parser: the message table is only counted,
// the text table kept, and the image, once the texts allow it, restored through the table it is given.
class RecordWalk {
 public:
  RecordWalk(PayloadInfo* info, bool untilImageTag) : info_(info), untilImageTag_(untilImageTag) {}

  // Called once the text table is whole: may refuse the run (a wrong password) with a reason.
  std::function<bool(const std::string& body, size_t markerAt, std::string* reason)> onTexts;
  ImageSink image;
  const SubstitutionTable* table = nullptr;  // with `image`: the table the image is restored through

  int32_t Take(const uint8_t* block, uint32_t length) {
    stream_.Feed(block, length);
    for (RecordEvent e = stream_.Next(); e.kind != RecordEventKind::kNeedInput; e = stream_.Next()) {
      if (!TakeEvent(e)) return kWalkStop;
    }
    return kStatusOk;
  }

  // After the decoder's end: whether the stream ended where the format says it must.
  bool Finish() {
    if (!reason_.empty() || stopped_) return false;
    if (untilImageTag_ || !imageStarted_) return Fault("the record stream ends before the image");
    if (!stream_.Ended()) return Fault("the image ends before its diskette format does");
    return true;
  }

  bool stopped() const { return stopped_; }         // stopped on purpose, nothing wrong
  const std::string& reason() const { return reason_; }
  uint64_t imageDone() const { return imageDone_; }
  uint32_t checksum() const { return checksum_; }

 private:
  bool Fault(const std::string& what) {
    if (reason_.empty()) reason_ = what;
    return false;
  }

  bool TakeEvent(const RecordEvent& e) {
    const bool texts = e.tag == layout::kRecordTextTable;
    switch (e.kind) {
      case RecordEventKind::kRecordStarted:
        body_.clear();
        starts_.clear();
        return true;
      case RecordEventKind::kTableRow:
        if (texts) starts_.push_back(e.offset);
        return true;
      case RecordEventKind::kBodyBytes:
        // Only the message table's count is shown: its texts are not kept.
        if (texts) body_.append(reinterpret_cast<const char*>(e.data), e.size);
        return true;
      case RecordEventKind::kRecordEnded:
        if (texts) return FinishTexts();
        info_->messageCount = e.count;
        return true;
      case RecordEventKind::kImageStarted:
        if (untilImageTag_) {
          stopped_ = true;
          return false;
        }
        imageStarted_ = true;
        return true;
      case RecordEventKind::kTrackBytes:
        return TakeImage(e.data, e.size);
      case RecordEventKind::kImageComplete:
      case RecordEventKind::kNeedInput:
        return true;
      case RecordEventKind::kRefused:
        return Fault(Refusal(e));
    }
    return true;
  }

  // A refusal in keldpack's words, with the numbers that the restorer does not show.
  static std::string Refusal(const RecordEvent& e) {
    const std::string name = e.tag == layout::kRecordMessageTable ? "the message table" : "the text table";
    switch (e.fault) {
      case kFaultUnknownTag: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", e.tag);
        return std::string("unknown record tag ") + hex;
      }
      case kFaultRecordOrder:
        return "records out of order";
      case kFaultRecordLength:
        return name + " has an impossible length " + std::to_string(e.value);
      case kFaultRecordCount:
        if (e.value < e.minimumRows) {
          return name + " holds " + std::to_string(e.value) + " texts, fewer than " + std::to_string(e.minimumRows);
        }
        return name + " holds fewer texts than its count";
      case kFaultImageTooLong:
        return "the image is longer than its diskette format";
      case kFaultImageTooShort:
      case kFaultGeometry:
      case kFaultCompressedData:
        break;
    }
    return "the record stream is damaged";
  }

  bool FinishTexts() {
    info_->texts.clear();
    for (uint32_t row = 0; row < layout::kTextTableRows; ++row) info_->texts.emplace_back(body_.c_str() + starts_[row]);
    info_->passwordProtected = !info_->texts[layout::kPasswordMarkerRow].empty();
    if (!stream_.ExpectImage(info_->geometry)) return Fault("the diskette format in its header is not usable");
    std::string why;
    if (onTexts && !onTexts(body_, starts_[layout::kPasswordMarkerRow], &why)) return Fault(why);
    body_.clear();
    body_.shrink_to_fit();
    return true;
  }

  bool TakeImage(const uint8_t* bytes, uint32_t size) {
    if (image) {
      restored_.resize(size);
      ApplySubstitutionTable(*table, restored_.data(), bytes, size);
      checksum_ = UpdateChecksum(checksum_, restored_.data(), static_cast<int32_t>(size));
      if (!image(restored_.data(), size)) {
        stopped_ = true;
        return false;
      }
    }
    imageDone_ += size;
    return true;
  }

  PayloadInfo* info_;
  bool untilImageTag_;
  RecordStream stream_;
  std::string body_;           // the text table's body
  std::vector<size_t> starts_;  // where its texts begin
  bool imageStarted_ = false;
  uint64_t imageDone_ = 0;
  uint32_t checksum_ = 0;
  std::vector<uint8_t> restored_;
  bool stopped_ = false;
  std::string reason_;
};

// One inspection: the file, its header, and a decoder of its own.
class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (file_ != nullptr) std::fclose(file_);
  }

  std::FILE* file() const { return file_; }

  // Opens the file, finds the payload and reads its header as the restorer does.
  bool Open(const std::string& path, PayloadInfo* info, std::string* error) {
    *info = PayloadInfo{};
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
      *error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    if (fseeko(file_, 0, SEEK_END) != 0) {
      *error = "cannot seek in " + path;
      return false;
    }
    const off_t end = ftello(file_);
    if (end < 0) {
      *error = "cannot tell the size of " + path;
      return false;
    }
    info->fileBytes = static_cast<uint64_t>(end);
    if (!LocatePayload(file_, info->fileBytes, info, error)) return false;

    const int32_t status = ReadPayloadHeaderFrom(file_, info->payloadOffset, &header_);
    if (status != kStatusOk) {
      *error = status == kStatusBadOffset ? "the payload is not at its recorded offset" : "the payload header is cut short";
      return false;
    }
    info->geometry = UnpackGeometry(header_.geometry);
    info->imageBytes = uint64_t{TotalSectors(info->geometry)} * info->geometry.bytesPerSector;
    info->hasMarker = header_.marker == layout::kPayloadMarker;
    info->compressedBytes = header_.compressedLength;
    info->hasStoredChecksum = header_.hasStoredChecksum;
    info->storedChecksum = header_.storedChecksum;
    const uint64_t streamStart = static_cast<uint64_t>(ftello(file_));
    if (streamStart + info->compressedBytes > info->fileBytes) {
      *error = "the file is cut short: the compressed stream needs " + std::to_string(info->compressedBytes) +
               " bytes, " + std::to_string(info->fileBytes - streamStart) + " remain";
      return false;
    }
    return true;
  }

  // Runs the restorer's decoder over the stream, in the restorer's pieces, with `walk` as its consumer.
  bool Decode(RecordWalk* walk, std::string* error) {
    Inflater decoder;
    std::vector<uint8_t> input(kInputBufferBytes);
    // The restorer counts the stream's length in 32 bits, and so does this.
    int32_t remaining = static_cast<int32_t>(header_.compressedLength);
    std::FILE* f = file_;
    const CompressedSource source = LimitedSource(
        [f](uint8_t* buffer, size_t count) { return std::fread(buffer, 1, count, f); }, input.data(),
        kInputBufferBytes, &remaining);
    if (!decoder.Start()) {
      *error = "not enough memory";
      return false;
    }
    const InflateResult result =
        decoder.Run(source, [walk](const uint8_t* block, uint32_t length) { return walk->Take(block, length); });
    decoder.Finish();
    if (!walk->reason().empty()) {
      *error = walk->reason();
      return false;
    }
    if (walk->stopped()) return true;
    if (result != InflateResult::kDone) {
      const char* what = result == InflateResult::kBadBlock   ? "a bad block type or code"
                         : result == InflateResult::kNoMemory ? "the decoder ran out of memory"
                                                              : "invalid or cut-off data";
      *error = std::string("the compressed stream is damaged (") + what + ", decoder status " +
               std::to_string(static_cast<int32_t>(result)) + ")";
      return false;
    }
    if (!walk->Finish()) {
      *error = walk->reason();
      return false;
    }
    return true;
  }

 private:
  std::FILE* file_ = nullptr;
  PayloadHeader header_;
};

}  // namespace

bool ReadPayloadInfo(const std::string& path, PayloadInfo* info, std::string* error) {
  Session session;
  if (!session.Open(path, info, error)) return false;
  RecordWalk walk(info, true);
  return session.Decode(&walk, error);
}

bool DecodePayload(const std::string& path, const char* password, const ImageSink& sink, PayloadInfo* info,
                   DecodeResult* result, std::string* error) {
  *result = DecodeResult{};
  Session session;
  if (!session.Open(path, info, error)) return false;
  RecordWalk walk(info, false);
  SubstitutionTable table;
  walk.table = &table;
  bool restoring = true;
  walk.onTexts = [&](const std::string& body, size_t markerAt, std::string* reason) {
    if (!info->passwordProtected) {
      return FillSubstitutionTable(session.file(), info->payloadOffset, nullptr, false, &table) == 0;
    }
    if (password == nullptr) {
      if (sink) {
        *reason = "the image is password protected; give its password with --password";
        return false;
      }
      restoring = false;
      walk.image = nullptr;  // walked, not restored: the bytes stay as they are stored
      return true;
    }
    char upper[kTypedPasswordChars + 1];
    UpperCasePassword(password, upper);
    const auto* marker = reinterpret_cast<const uint8_t*>(body.data()) + markerAt;
    if (std::strlen(password) > kTypedPasswordChars ||
        FillSubstitutionTable(session.file(), info->payloadOffset, upper, true, &table) != 0 ||
        !MarkerDeciphersTo(table, marker, body.size() - markerAt, upper)) {
      *reason = "wrong password";
      return false;
    }
    return true;
  };
  walk.image = [&](const uint8_t* data, size_t size) { return !sink || sink(data, size); };
  if (!session.Decode(&walk, error)) return false;
  if (walk.stopped()) {
    *error = "the image could not be taken";
    return false;
  }
  result->imageBytes = walk.imageDone();
  result->imageRestored = restoring;
  result->imageChecksum = walk.checksum();
  if (restoring && info->hasStoredChecksum) {
    if (walk.checksum() != info->storedChecksum) {
      char line[96];
      std::snprintf(line, sizeof line, "checksum mismatch: stored CRC-32 %08X, image %08X", info->storedChecksum,
                    walk.checksum());
      *error = line;
      return false;
    }
    result->checksumChecked = true;
  }
  return true;
}

}  // namespace keld
