// Payload inspection. The anchor is found by a scan of the program part; from there on the file is
// read by the restorer's own code (its header reader, its decompressor with its 32 KiB deliveries,
// its substitution table and checksum), and the record stream is walked by the restorer's rules.
// What is only counted (the message table) is not kept, so memory follows what the file holds.
#include "payload/payload_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/payload_format.h"
#include "core/program_version.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "payload/decompressor.h"
#include "payload/image_checksum.h"
#include "payload/le_bytes.h"
#include "payload/password_marker.h"
#include "payload/payload_header.h"
#include "payload/stub_patch.h"
#include "payload/substitution_table.h"
#include "records/message_catalogue.h"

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

// Walks the record stream by the rules of the restorer's parser: the message table, the text
// table, then exactly the image, padding only where a tag is due.
class RecordWalk {
 public:
  RecordWalk(PayloadInfo* info, bool untilImageTag) : info_(info), untilImageTag_(untilImageTag) {}

  // Called once the text table is whole: may refuse the run (a wrong password) with a reason.
  std::function<bool(const std::string& body, size_t markerAt, std::string* reason)> onTexts;
  ImageSink image;

  int32_t Take(const uint8_t* block, uint32_t length) {
    uint32_t pos = 0;
    while (pos < length) {
      bool go = true;
      switch (phase_) {
        case Phase::kTag: go = TakeTag(block[pos++]); break;
        case Phase::kHeader: go = TakeHeader(block, length, &pos); break;
        case Phase::kBody: go = TakeBody(block, length, &pos); break;
        case Phase::kImage: go = TakeImage(block, length, &pos); break;
      }
      if (!go) return kWalkStop;
    }
    return kStatusOk;
  }

  // After the decoder's end: whether the stream ended where the format says it must.
  bool Finish() {
    if (!reason_.empty() || stopped_) return false;
    if (untilImageTag_ || phase_ != Phase::kImage) return Fault("the record stream ends before the image");
    if (imageDone_ < info_->imageBytes) return Fault("the image ends before its diskette format does");
    return true;
  }

  bool stopped() const { return stopped_; }         // stopped on purpose, nothing wrong
  const std::string& reason() const { return reason_; }
  uint64_t imageDone() const { return imageDone_; }
  uint32_t checksum() const { return checksum_; }

 private:
  enum class Phase { kTag, kHeader, kBody, kImage };

  bool Fault(const std::string& what) {
    if (reason_.empty()) reason_ = what;
    return false;
  }

  bool TakeTag(uint8_t tag) {
    switch (tag) {
      case layout::kRecordPadding:
        return true;
      case layout::kRecordMessageTable:
        if (tables_ != 0) return Fault("records out of order");
        break;
      case layout::kRecordTextTable:
        if (tables_ != 1) return Fault("records out of order");
        break;
      case layout::kRecordImage:
        if (tables_ != 2) return Fault("records out of order");
        if (untilImageTag_) {
          stopped_ = true;
          return false;
        }
        phase_ = Phase::kImage;
        return true;
      default: {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", tag);
        return Fault(std::string("unknown record tag ") + hex);
      }
    }
    header_[0] = tag;
    headerFilled_ = 1;
    phase_ = Phase::kHeader;
    return true;
  }

  bool TakeHeader(const uint8_t* block, uint32_t length, uint32_t* pos) {
    while (headerFilled_ < layout::kTextRecordHeaderBytes && *pos < length) header_[headerFilled_++] = block[(*pos)++];
    if (headerFilled_ < layout::kTextRecordHeaderBytes) return true;
    const bool messages = header_[0] == layout::kRecordMessageTable;
    const char* name = messages ? "the message table" : "the text table";
    const uint32_t lengthField = ReadLe32(header_ + layout::kTextRecordLengthAt);
    count_ = ReadLe32(header_ + layout::kTextRecordCountAt);
    if (lengthField < layout::kTextRecordCountBytes ||
        lengthField - layout::kTextRecordCountBytes > layout::kMaxTextRecordBytes) {
      return Fault(std::string(name) + " has an impossible length " + std::to_string(lengthField));
    }
    bodyBytes_ = lengthField - layout::kTextRecordCountBytes;
    const uint32_t minimum = messages ? kMinimumMessageRows : layout::kTextTableRows;
    if (count_ < minimum) {
      return Fault(std::string(name) + " holds " + std::to_string(count_) + " texts, fewer than " +
                   std::to_string(minimum));
    }
    if (count_ > bodyBytes_) return Fault(std::string(name) + " holds fewer texts than its count");
    body_.clear();
    bodyFilled_ = 0;
    nuls_ = 0;
    phase_ = Phase::kBody;
    return true;
  }

  bool TakeBody(const uint8_t* block, uint32_t length, uint32_t* pos) {
    const uint32_t take = std::min(length - *pos, bodyBytes_ - bodyFilled_);
    const uint8_t* bytes = block + *pos;
    *pos += take;
    bodyFilled_ += take;
    if (header_[0] == layout::kRecordMessageTable) {
      // Only the count is shown: the texts are counted, not kept.
      nuls_ += static_cast<uint32_t>(std::count(bytes, bytes + take, uint8_t{0}));
    } else {
      body_.append(reinterpret_cast<const char*>(bytes), take);
    }
    if (bodyFilled_ < bodyBytes_) return true;
    phase_ = Phase::kTag;
    ++tables_;
    if (header_[0] == layout::kRecordMessageTable) {
      if (nuls_ < count_) return Fault("the message table holds fewer texts than its count");
      info_->messageCount = count_;
      return true;
    }
    return FinishTexts();
  }

  bool FinishTexts() {
    std::vector<size_t> starts;
    size_t start = 0;
    while (starts.size() < count_) {
      const size_t nul = body_.find('\0', start);
      if (nul == std::string::npos) return Fault("the text table holds fewer texts than its count");
      starts.push_back(start);
      start = nul + 1;
    }
    info_->texts.clear();
    for (uint32_t row = 0; row < layout::kTextTableRows; ++row) info_->texts.emplace_back(body_.c_str() + starts[row]);
    info_->passwordProtected = !info_->texts[layout::kPasswordMarkerRow].empty();
    if (!GeometryAssemblesIntoTracks(info_->geometry)) return Fault("the diskette format in its header is not usable");
    std::string why;
    if (onTexts && !onTexts(body_, starts[layout::kPasswordMarkerRow], &why)) return Fault(why);
    body_.clear();
    body_.shrink_to_fit();
    return true;
  }

  bool TakeImage(const uint8_t* block, uint32_t length, uint32_t* pos) {
    const uint64_t left = info_->imageBytes - imageDone_;
    if (left == 0) return Fault("the image is longer than its diskette format");
    const uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(length - *pos, left));
    if (image) {
      restored_.resize(take);
      ApplySubstitution(restored_.data(), block + *pos, take);
      checksum_ = UpdateChecksum(checksum_, restored_.data(), static_cast<int32_t>(take));
      if (!image(restored_.data(), take)) {
        stopped_ = true;
        return false;
      }
    }
    *pos += take;
    imageDone_ += take;
    return true;
  }

  PayloadInfo* info_;
  bool untilImageTag_;
  Phase phase_ = Phase::kTag;
  int tables_ = 0;  // text records read so far
  uint8_t header_[layout::kTextRecordHeaderBytes] = {};
  size_t headerFilled_ = 0;
  uint32_t count_ = 0;
  uint32_t bodyBytes_ = 0;
  uint32_t bodyFilled_ = 0;
  uint32_t nuls_ = 0;
  std::string body_;
  uint64_t imageDone_ = 0;
  uint32_t checksum_ = 0;
  std::vector<uint8_t> restored_;
  bool stopped_ = false;
  std::string reason_;
};

RecordWalk* gWalk = nullptr;
int32_t WalkBlock(const uint8_t* block, uint32_t length) { return gWalk->Take(block, length); }

// The restorer's state for one inspection, given back whatever happens.
class Session {
 public:
  Session() { ResetRestoreState(); }
  ~Session() {
    if (gState.payloadFile != nullptr) std::fclose(gState.payloadFile);
    std::free(gState.inputBuffer);
    gWalk = nullptr;
    ResetRestoreState();
  }

  // Opens the file, finds the payload and reads its header as the restorer does.
  bool Open(const std::string& path, PayloadInfo* info, std::string* error) {
    *info = PayloadInfo{};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
      *error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    gState.payloadFile = f;
    if (fseeko(f, 0, SEEK_END) != 0) {
      *error = "cannot seek in " + path;
      return false;
    }
    const off_t end = ftello(f);
    if (end < 0) {
      *error = "cannot tell the size of " + path;
      return false;
    }
    info->fileBytes = static_cast<uint64_t>(end);
    if (!LocatePayload(f, info->fileBytes, info, error)) return false;

    const int32_t header = ReadPayloadHeader(f, info->payloadOffset);
    if (header != kStatusOk) {
      *error = header == kStatusBadOffset ? "the payload is not at its recorded offset" : "the payload header is cut short";
      return false;
    }
    info->geometry = UnpackGeometry(gState.payloadGeometry);
    info->imageBytes = uint64_t{TotalSectors(info->geometry)} * info->geometry.bytesPerSector;
    info->hasMarker = gState.payloadMagic == layout::kPayloadMarker;
    info->compressedBytes = static_cast<uint32_t>(gState.compressedRemaining);
    info->hasStoredChecksum = gState.hasStoredChecksum != 0;
    info->storedChecksum = gState.storedChecksum;
    const uint64_t streamStart = static_cast<uint64_t>(ftello(f));
    if (streamStart + info->compressedBytes > info->fileBytes) {
      *error = "the file is cut short: the compressed stream needs " + std::to_string(info->compressedBytes) +
               " bytes, " + std::to_string(info->fileBytes - streamStart) + " remain";
      return false;
    }
    return true;
  }

  // Runs the restorer's decompressor over the stream with `walk` as its consumer.
  bool Decode(RecordWalk* walk, std::string* error) {
    gState.inputBuffer = static_cast<uint8_t*>(std::malloc(kInputBufferBytes));
    if (gState.inputBuffer == nullptr || StartDecompressor() != kStatusOk) {
      FinishDecompressor();
      *error = "not enough memory";
      return false;
    }
    gWalk = walk;
    const int32_t result = RunDecompressor(WalkBlock);
    FinishDecompressor();
    if (!walk->reason().empty()) {
      *error = walk->reason();
      return false;
    }
    if (walk->stopped()) return true;
    if (result != kStatusOk) {
      const char* what = result == kInflateBadBlock   ? "a bad block type or code"
                         : result == kInflateNoMemory ? "the decoder ran out of memory"
                                                      : "invalid or cut-off data";
      *error = std::string("the compressed stream is damaged (") + what + ", decoder status " +
               std::to_string(result) + ")";
      return false;
    }
    if (!walk->Finish()) {
      *error = walk->reason();
      return false;
    }
    return true;
  }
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
  bool restoring = true;
  walk.onTexts = [&](const std::string& body, size_t markerAt, std::string* reason) {
    gState.passwordProtected = info->passwordProtected ? 1 : 0;
    if (!info->passwordProtected) return BuildSubstitutionTableFrom(gState.payloadFile, info->payloadOffset, nullptr) == 0;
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
        BuildSubstitutionTableFrom(gState.payloadFile, info->payloadOffset, upper) != 0 ||
        !MarkerMatchesPassword(marker, body.size() - markerAt, upper)) {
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
