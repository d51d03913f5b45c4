// Payload writer: the record stream is produced and compressed on the fly, one image chunk at a
// time, so an image of any size passes through a few buffers; only the header is patched at the end.
#include "payload/payload_writer.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/le_bytes.h"
#include "payload/payload_header.h"
#include "payload/smallest_deflate.h"
#include "payload/standard_catalogue.h"

namespace keld {

// The text and its terminating NUL fill all 31 bytes, so the array holds no unused byte after the
// NUL.
const char kIdentificationText[kIdentificationBytes] = "KELD self-restoring image v1.0";

// Writes the 6-byte lead ("KP", layout version, level, two zero bytes) and then all 31
// identification bytes, 37 in all; the level goes in as one byte, so kMaxLevel (13) still fits.
void SignatureContent(int level, uint8_t out[layout::kSignatureContentBytes]) {
  const uint8_t lead[6] = {'K', 'P', 0x01, static_cast<uint8_t>(level), 0x00, 0x00};
  std::memcpy(out, lead, sizeof lead);
  std::memcpy(out + sizeof lead, kIdentificationText, kIdentificationBytes);
}

// Packs the whole geometry and keeps only its byte 0, so this value follows whatever PackGeometry
// puts first.
uint8_t FirstPayloadByte(const Geometry& g) {
  uint8_t raw[kDiskGeometryBytes];
  PackGeometry(g, raw);
  return raw[0];
}

namespace {

// One size for three jobs: the image read buffer, the zlib output buffer, and the largest piece
// handed to deflate per call, which therefore always fits zlib's 32-bit avail_in.
constexpr size_t kChunkBytes = 64 * 1024;

// A text-record header and body: tag, length (count field plus body), count, the texts with NULs.
std::string TextRecord(uint8_t tag, const std::vector<std::string>& texts) {
  // Each text gets its NUL, so an empty text still costs one byte; {"A", ""} gives the body
  // "A\0\0", 3 bytes.
  std::string body;
  for (const std::string& t : texts) {
    body += t;
    body += '\0';
  }
  uint8_t header[layout::kTextRecordHeaderBytes];
  header[0] = tag;
  // The length counts the count field plus the body, not the tag or the length field; for the
  // example above it is 3 + kTextRecordCountBytes.
  WriteLe32(header + layout::kTextRecordLengthAt, static_cast<uint32_t>(body.size() + layout::kTextRecordCountBytes));
  WriteLe32(header + layout::kTextRecordCountAt, static_cast<uint32_t>(texts.size()));
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + body;
}

bool HasNul(const std::string& s) { return s.find('\0') != std::string::npos; }

// Returns an empty string when the contents can be packed; otherwise the first failed check's
// reason, so the order of checks decides which problem is reported.
std::string CheckContents(const PayloadContents& c) {
  // kMaxLevel is accepted although the message names kHighestLevel, because "max" stands for
  // kMaxLevel.
  if (c.level < 0 || c.level > kMaxLevel) {
    return "compression level must be 0 to " + std::to_string(kHighestLevel) + ", or max";
  }
  const Geometry& g = c.geometry;
  if (g.bytesPerSector == 0 || TotalSectors(g) == 0) return "the geometry describes an empty image";
  if (g.sectorsPerTrack == 0 || g.heads == 0) return "the geometry has no sectors per track or heads";
  // The entries refer to the contents' own strings, in the order TextRecord writes them.
  const struct {
    const char* name;
    const std::string& text;
  } texts[] = {{"label", c.texts.label},
               {"message to user", c.texts.messageToUser},
               {"technical data", c.texts.technicalData},
               {"password marker", c.texts.passwordMarker}};
  for (const auto& t : texts) {
    if (HasNul(t.text)) return std::string("the ") + t.name + " text contains a NUL byte";
  }
  for (size_t i = 0; i < c.messages.size(); ++i) {
    if (HasNul(c.messages[i])) return "message row " + std::to_string(i) + " contains a NUL byte";
  }
  // What the restorer would refuse is refused here, with the reason, rather than packed.
  if (!GeometryAssemblesIntoTracks(g)) return "the geometry cannot be restored track by track";
  // Counts exactly the body bytes TextRecord will build: label "A" with the other three empty
  // gives 2 + 1 + 1 + 1 = 5.
  uint64_t textBytes = 0;
  std::string parts;
  for (const auto& t : texts) {
    textBytes += t.text.size() + 1;
    parts += std::string(parts.empty() ? "" : ", ") + t.name + " " + std::to_string(t.text.size() + 1);
  }
  if (textBytes > layout::kMaxTextRecordBytes) {
    return "the texts take " + std::to_string(textBytes) + " bytes together (" + parts +
           ", each with its end); the restorer takes at most " + std::to_string(layout::kMaxTextRecordBytes);
  }
  // An empty table is skipped here because WritePayload puts the standard catalogue in its place.
  if (!c.messages.empty()) {
    uint64_t messageBytes = 0;
    for (const std::string& m : c.messages) messageBytes += m.size() + 1;
    if (c.messages.size() < kMinimumMessageRows) {
      return "the message table has " + std::to_string(c.messages.size()) + " rows; the restorer needs at least " +
             std::to_string(kMinimumMessageRows);
    }
    if (messageBytes > layout::kMaxTextRecordBytes) {
      return "the message table takes " + std::to_string(messageBytes) + " bytes; the restorer takes at most " +
             std::to_string(layout::kMaxTextRecordBytes);
    }
  }
  if (c.storedImageByte) {
    // Two image bytes stored alike could never both come back.
    bool seen[256] = {};
    // With 256 entries and no stored value seen twice, every byte value appears once, so the table
    // can be inverted.
    for (const uint8_t stored : *c.storedImageByte) {
      if (seen[stored]) return "the image substitution is not a permutation";
      seen[stored] = true;
    }
  }
  return {};
}

// Takes the record stream in order and hands its raw DEFLATE form to the sink.
class Compressor {
 public:
  virtual ~Compressor() = default;
  // The last call has `finish` set; its data may be empty.
  virtual bool Feed(const uint8_t* data, size_t size, bool finish, std::string* error) = 0;
  // Counts only bytes already handed to the sink, so it is final once the finishing Feed returns
  // true.
  uint64_t Produced() const { return produced_; }

 protected:
  uint64_t produced_ = 0;
};

// zlib's deflate on a raw-DEFLATE stream, one piece at a time: memory stays the same for any size.
class StreamingCompressor : public Compressor {
 public:
  // Keeps a reference to the sink, which must outlive the compressor.
  StreamingCompressor(const PayloadSink& sink) : sink_(sink), out_(new uint8_t[kChunkBytes]) {}
  ~StreamingCompressor() override {
    // deflateEnd runs only after a successful Open; a compressor whose Open failed never touches
    // z_.
    if (open_) deflateEnd(&z_);
  }

  bool Open(int level, std::string* error) {
    // Zeroing leaves zalloc, zfree and opaque null, so zlib uses its default allocator.
    std::memset(&z_, 0, sizeof z_);
    // Window bits -15: raw DEFLATE with a 32 KiB window, no zlib framing, as the restorer inflates it.
    if (level > Z_BEST_COMPRESSION) level = Z_BEST_COMPRESSION;
    if (deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      *error = "cannot start the compressor";
      return false;
    }
    open_ = true;
    return true;
  }

  bool Feed(const uint8_t* data, size_t size, bool finish, std::string* error) override {
    // avail_in is 32-bit; feed in pieces that always fit.
    do {
      const size_t piece = size < kChunkBytes ? size : kChunkBytes;
      z_.next_in = const_cast<Bytef*>(data);
      z_.avail_in = static_cast<uInt>(piece);
      data += piece;
      size -= piece;
      const int flush = finish && size == 0 ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      do {
        z_.next_out = out_.get();
        z_.avail_out = static_cast<uInt>(kChunkBytes);
        rc = deflate(&z_, flush);
        if (rc == Z_STREAM_ERROR) {
          *error = "compression failed";
          return false;
        }
        const size_t produced = kChunkBytes - z_.avail_out;
        if (produced > 0) {
          produced_ += produced;
          if (!sink_.append(out_.get(), produced)) {
            *error = "cannot write the compressed stream";
            return false;
          }
        }
      } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    } while (size > 0);
    return true;
  }


 private:
  const PayloadSink& sink_;
  std::unique_ptr<uint8_t[]> out_;
  z_stream z_;
  bool open_ = false;
};

// libdeflate over the whole record stream at once: it chooses its blocks knowing all the data,
// which zlib's piecewise deflate cannot.
class WholeImageCompressor : public Compressor {
 public:
  WholeImageCompressor(const PayloadSink& sink, int level, uint64_t expectedBytes, const DeflateProgress& progress)
      : sink_(sink), level_(level), progress_(progress) {
    // Reserves the record stream plus the image in one allocation.
    input_.reserve(static_cast<size_t>(expectedBytes));
  }

  // Only collects bytes until the finishing call; all compression and all writing happen in that
  // call.
  bool Feed(const uint8_t* data, size_t size, bool finish, std::string* error) override {
    input_.insert(input_.end(), data, data + size);
    if (!finish) return true;
    // kMaxLevel goes to DeflateSmallest with the progress callback; every other level goes to
    // libdeflate, which takes 0 to 12 directly.
    if (level_ == kMaxLevel) {
      const std::vector<uint8_t> output = DeflateSmallest(input_, progress_);
      // Releases the buffered input before writing, so the input and output buffers are not held
      // together longer than needed.
      input_ = {};
      produced_ = output.size();
      if (!sink_.append(output.data(), output.size())) {
        *error = "cannot write the compressed stream";
        return false;
      }
      return true;
    }
    libdeflate_compressor* engine = libdeflate_alloc_compressor(level_);
    if (engine == nullptr) {
      *error = "cannot start the compressor";
      return false;
    }
    // Sized to libdeflate's bound for this input, so a return of 0 below means failure, not lack
    // of room.
    std::vector<uint8_t> output(libdeflate_deflate_compress_bound(engine, input_.size()));
    const size_t produced = libdeflate_deflate_compress(engine, input_.data(), input_.size(), output.data(),
                                                        output.size());
    libdeflate_free_compressor(engine);
    // libdeflate compresses in one call, so progress is reported once, with done equal to total.
    if (progress_) progress_(input_.size(), input_.size());
    input_ = {};
    if (produced == 0) {
      *error = "compression failed";
      return false;
    }
    produced_ = produced;
    if (!sink_.append(output.data(), produced)) {
      *error = "cannot write the compressed stream";
      return false;
    }
    return true;
  }

 private:
  const PayloadSink& sink_;
  int level_;
  const DeflateProgress& progress_;
  std::vector<uint8_t> input_;
};


}  // namespace

// Order: check the contents, write a header with zero length and checksum, stream the records and
// image through the compressor, finish it, append the trailer, then overwrite the header with the
// real values.
bool WritePayload(const PayloadContents& contents, const ImageSource& image, const PayloadSink& sink,
                  PayloadSummary* summary, std::string* error) {
  *error = CheckContents(contents);
  if (!error->empty()) return false;
  const Geometry& g = contents.geometry;
  const uint64_t imageBytes = uint64_t{TotalSectors(g)} * g.bytesPerSector;

  uint8_t header[layout::kPayloadHeaderBytes];
  // A header of full size is written now so the later overwrite at position 0 replaces it in
  // place.
  PackPayloadHeader(g, 0, 0, header);
  if (!sink.append(header, sizeof header)) {
    *error = "cannot write the payload header";
    return false;
  }

  // A copy, so the standard catalogue can fill an empty table without changing the caller's
  // contents.
  std::vector<std::string> messages = contents.messages;
  if (messages.empty()) {
    for (uint32_t row = 0; row < kStandardCatalogueRows; ++row) messages.emplace_back(StandardMessage(row));
  }
  const PayloadTexts& t = contents.texts;
  std::string records = TextRecord(layout::kRecordMessageTable, messages) +
                        TextRecord(layout::kRecordTextTable, {t.label, t.messageToUser, t.technicalData, t.passwordMarker});
  // The image record is only its tag; the image bytes follow it in the stream, with no length of
  // their own.
  records += static_cast<char>(layout::kRecordImage);

  // Under kBySize a 1.44 MB image (at most 16 MiB) is compressed whole, and a 100 MiB image
  // streams.
  const bool whole = contents.compressor == PayloadCompressor::kWholeImage ||
                     (contents.compressor == PayloadCompressor::kBySize && imageBytes <= kWholeImageLimitBytes);
  std::unique_ptr<Compressor> owned;
  if (whole) {
    owned = std::make_unique<WholeImageCompressor>(sink, contents.level, records.size() + imageBytes,
                                                   contents.progress);
  } else {
    auto streaming = std::make_unique<StreamingCompressor>(sink);
    if (!streaming->Open(contents.level, error)) return false;
    owned = std::move(streaming);
  }
  Compressor& compressor = *owned;
  // The records go in first, so the image bytes directly follow the image tag.
  if (!compressor.Feed(reinterpret_cast<const uint8_t*>(records.data()), records.size(), false, error)) {
    return false;
  }

  std::unique_ptr<uint8_t[]> chunk(new uint8_t[kChunkBytes]);
  uint64_t imageRead = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    const long got = image(chunk.get(), kChunkBytes);
    if (got < 0) {
      *error = "cannot read the image";
      return false;
    }
    if (got == 0) break;
    imageRead += static_cast<uint64_t>(got);
    // Checked on every chunk, so reading stops at the first chunk past the geometry's size.
    if (imageRead > imageBytes) {
      *error = "the image is longer than its geometry (" + std::to_string(imageBytes) + " bytes)";
      return false;
    }
    // The checksum covers the image as it will be restored, so it is taken before the substitution.
    crc = crc32(crc, chunk.get(), static_cast<uInt>(got));
    if (contents.storedImageByte) {
      const std::array<uint8_t, 256>& stored = *contents.storedImageByte;
      // The substitution runs in place after the CRC, so the CRC covers the original bytes.
      for (long k = 0; k < got; ++k) chunk[k] = stored[chunk[k]];
    }
    if (!compressor.Feed(chunk.get(), static_cast<size_t>(got), false, error)) return false;
    // The streaming compressor works as the image is read; the whole-image one reports itself.
    if (!whole && contents.progress) contents.progress(imageRead, imageBytes);
  }
  // Catches an image that ends early; a long one was stopped inside the loop.
  if (imageRead != imageBytes) {
    *error = "the image holds " + std::to_string(imageRead) + " bytes, its geometry " +
             std::to_string(imageBytes);
    return false;
  }
  // The empty finishing call flushes both compressors: streaming ends its DEFLATE stream, and
  // whole-image compresses everything.
  if (!compressor.Feed(nullptr, 0, true, error)) return false;

  // The header and summary keep the compressed length in 32 bits.
  if (compressor.Produced() > std::numeric_limits<uint32_t>::max()) {
    *error = "the compressed stream exceeds 4 GiB";
    return false;
  }
  const uint32_t compressedBytes = static_cast<uint32_t>(compressor.Produced());
  const uint32_t checksum = static_cast<uint32_t>(crc);

  // The trailer is the checksum record followed by the signature record, each a tag, a
  // little-endian 32-bit content length, then the content.
  uint8_t trailer[layout::kPayloadTrailerBytes];
  uint8_t* signature = trailer + layout::kChecksumRecordBytes;
  trailer[0] = layout::kTrailerChecksumTag;
  WriteLe32(trailer + 1, layout::kChecksumContentBytes);
  WriteLe32(trailer + layout::kRecordLeadBytes, checksum);
  signature[0] = layout::kSignatureTag;
  WriteLe32(signature + 1, static_cast<uint32_t>(layout::kSignatureContentBytes));
  SignatureContent(contents.level, signature + layout::kRecordLeadBytes);
  if (!sink.append(trailer, sizeof trailer)) {
    *error = "cannot write the payload trailer";
    return false;
  }

  PackPayloadHeader(g, compressedBytes, checksum, header);
  // The sink's only overwrite: the header now carries the real compressed length and checksum.
  if (!sink.overwrite(0, header, sizeof header)) {
    *error = "cannot complete the payload header";
    return false;
  }

  if (summary) {
    summary->imageBytes = imageBytes;
    summary->compressedBytes = compressedBytes;
    summary->imageChecksum = checksum;
    // Counts the whole payload: header, compressed stream and trailer.
    summary->payloadBytes = layout::kPayloadHeaderBytes + uint64_t{compressedBytes} + layout::kPayloadTrailerBytes;
  }
  return true;
}

}  // namespace keld
