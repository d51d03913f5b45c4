// Payload inspection: the anchor is found by a scan of the program part, the header is read as the
// restorer reads it, and only the first records of the stream are inflated, so a file of any size
// is inspected in a few buffers.
#include "payload/payload_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "payload/le_bytes.h"
#include "payload/payload_offset.h"
#include "payload/payload_writer.h"
#include "payload/stub_patch.h"

namespace keld {

namespace {

constexpr size_t kScanBytes = 1 << 20;
// Text records larger than this are taken as damage rather than read into memory.
constexpr uint32_t kMaximumRecordBytes = 16u << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* f, uint64_t position, uint8_t* out, size_t size) {
  if (fseeko(f, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  return std::fread(out, 1, size, f) == size;
}

// Scans the file for the anchor up to the payload that the first anchor names, so that a second
// anchor in the program part is noticed.
bool LocatePayload(std::FILE* f, uint64_t fileBytes, uint32_t* offset, std::string* error) {
  std::vector<uint8_t> buffer(kScanBytes + kPayloadAnchorBytes);
  size_t carried = 0;
  uint64_t base = 0;  // file position of buffer[0]
  size_t anchors = 0;
  uint64_t first = 0;
  uint64_t limit = fileBytes;
  while (base + carried < limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kScanBytes, limit - base - carried));
    if (!ReadAt(f, base + carried, buffer.data() + carried, want)) {
      *error = "cannot read the file";
      return false;
    }
    const size_t have = carried + want;
    for (size_t at : FindPayloadAnchors(buffer.data(), have)) {
      if (++anchors == 1) {
        first = base + at;
        uint8_t raw[4];
        if (first + kPayloadAnchorBytes + 4 > fileBytes ||
            !ReadAt(f, first + kPayloadAnchorBytes, raw, sizeof raw)) {
          *error = "the file ends inside the payload offset";
          return false;
        }
        *offset = ReadLe32(raw);
        if (*offset == 0) {
          *error = "the file is a bare keld program and carries no payload";
          return false;
        }
        if (*offset < first + kPayloadAnchorBytes + 4) {
          *error = "the payload offset " + std::to_string(*offset) + " points into the program part";
          return false;
        }
        if (*offset < limit) limit = *offset;
      } else if (base + at < limit) {
        *error = "the program part holds the payload anchor more than once";
        return false;
      }
    }
    // Keep the last bytes, which may hold the start of an anchor that this read cut.
    carried = std::min<size_t>(have, kPayloadAnchorBytes - 1);
    std::memmove(buffer.data(), buffer.data() + have - carried, carried);
    base += have - carried;
  }
  if (anchors == 0) {
    *error = "the file is not a self-restoring image file (no payload anchor)";
    return false;
  }
  if (*offset > fileBytes) {
    *error = "the payload offset " + std::to_string(*offset) + " lies beyond the end of the file (" +
             std::to_string(fileBytes) + " bytes)";
    return false;
  }
  return true;
}

// Inflates the record stream piece by piece on demand.
class StreamReader {
 public:
  StreamReader(std::FILE* f, uint32_t compressedBytes) : f_(f), remaining_(compressedBytes) {
    std::memset(&z_, 0, sizeof z_);
    open_ = inflateInit2(&z_, -15) == Z_OK;
  }
  ~StreamReader() {
    if (open_) inflateEnd(&z_);
  }

  // Appends exactly `size` more bytes of the record stream to `out`.
  bool Read(size_t size, std::string* out, std::string* error) {
    if (!open_) {
      *error = "cannot start the decompressor";
      return false;
    }
    while (size > 0) {
      if (pending_.size() > 0) {
        const size_t n = std::min(size, pending_.size());
        out->append(pending_, 0, n);
        pending_.erase(0, n);
        size -= n;
        continue;
      }
      if (ended_) {
        *error = "the record stream ends early";
        return false;
      }
      // A full output buffer may leave more output inside zlib, which needs no new input.
      if (z_.avail_in == 0 && !outputFull_) {
        if (remaining_ == 0) {
          *error = "the compressed stream ends early";
          return false;
        }
        const size_t want = std::min<size_t>(sizeof in_, remaining_);
        const size_t got = std::fread(in_, 1, want, f_);
        if (got == 0) {
          *error = "the file ends inside the compressed stream";
          return false;
        }
        remaining_ -= static_cast<uint32_t>(got);
        z_.next_in = in_;
        z_.avail_in = static_cast<uInt>(got);
      }
      uint8_t outBuffer[16384];
      z_.next_out = outBuffer;
      z_.avail_out = sizeof outBuffer;
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
        *error = std::string("the compressed stream is damaged (") + (z_.msg ? z_.msg : "inflate error") + ")";
        return false;
      }
      if (rc == Z_STREAM_END) ended_ = true;
      outputFull_ = z_.avail_out == 0;
      pending_.append(reinterpret_cast<const char*>(outBuffer), sizeof outBuffer - z_.avail_out);
    }
    return true;
  }

 private:
  std::FILE* f_;
  uint32_t remaining_;
  z_stream z_;
  bool open_ = false;
  bool ended_ = false;
  bool outputFull_ = false;
  uint8_t in_[8192];
  std::string pending_;
};

// The next tag of the stream, padding skipped.
bool NextTag(StreamReader* stream, uint8_t* tag, std::string* error) {
  std::string byte;
  do {
    byte.clear();
    if (!stream->Read(1, &byte, error)) return false;
  } while (static_cast<uint8_t>(byte[0]) == layout::kRecordPadding);
  *tag = static_cast<uint8_t>(byte[0]);
  return true;
}

bool ReadTextRecord(StreamReader* stream, uint8_t expectedTag, const char* name, std::vector<std::string>* texts,
                    uint32_t* count, std::string* error) {
  uint8_t tag = 0;
  if (!NextTag(stream, &tag, error)) return false;
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", tag);
  if (tag != expectedTag) {
    *error = std::string("the record stream holds tag ") + hex + " where the " + name + " belongs";
    return false;
  }
  std::string header;
  if (!stream->Read(8, &header, error)) return false;
  const uint32_t length = ReadLe32(reinterpret_cast<const uint8_t*>(header.data()));
  *count = ReadLe32(reinterpret_cast<const uint8_t*>(header.data()) + 4);
  if (length < 4 || length - 4 > kMaximumRecordBytes) {
    *error = std::string("the ") + name + " has an impossible length " + std::to_string(length);
    return false;
  }
  std::string body;
  if (!stream->Read(length - 4, &body, error)) return false;
  texts->clear();
  size_t start = 0;
  while (texts->size() < *count) {
    const size_t nul = body.find('\0', start);
    if (nul == std::string::npos) {
      *error = std::string("the ") + name + " holds fewer texts than its count " + std::to_string(*count);
      return false;
    }
    texts->push_back(body.substr(start, nul - start));
    start = nul + 1;
  }
  return true;
}

}  // namespace

bool ReadPayloadInfo(const std::string& path, PayloadInfo* info, std::string* error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  if (fseeko(f.get(), 0, SEEK_END) != 0) {
    *error = "cannot seek in " + path;
    return false;
  }
  const off_t end = ftello(f.get());
  if (end < 0) {
    *error = "cannot tell the size of " + path;
    return false;
  }
  *info = PayloadInfo{};
  info->fileBytes = static_cast<uint64_t>(end);
  if (!LocatePayload(f.get(), info->fileBytes, &info->payloadOffset, error)) return false;

  uint8_t header[layout::kPayloadHeaderBytes];
  const uint64_t headerRoom = info->fileBytes - info->payloadOffset;
  if (headerRoom < layout::kPayloadHeaderBytesWithoutChecksum ||
      !ReadAt(f.get(), info->payloadOffset, header, std::min<uint64_t>(headerRoom, sizeof header))) {
    *error = "the payload header is cut short";
    return false;
  }
  info->geometry = UnpackGeometry(header);
  info->imageBytes = uint64_t{TotalSectors(info->geometry)} * info->geometry.bytesPerSector;
  info->hasMarker = ReadLe16(header + 36) == layout::kPayloadMarker;
  info->compressedBytes = ReadLe32(header + 38);
  // As the restorer reads it: a checksum record only behind the marker, else the stream starts at 42.
  uint64_t streamStart = info->payloadOffset + layout::kPayloadHeaderBytesWithoutChecksum;
  if (info->hasMarker && headerRoom >= layout::kPayloadHeaderBytes && header[42] == layout::kHeaderChecksumTag &&
      ReadLe32(header + 43) == 4) {
    info->hasStoredChecksum = true;
    info->storedChecksum = ReadLe32(header + 47);
    streamStart += layout::kChecksumRecordBytes;
  }
  if (streamStart + info->compressedBytes > info->fileBytes) {
    *error = "the file is cut short: the compressed stream needs " + std::to_string(info->compressedBytes) +
             " bytes, " + std::to_string(info->fileBytes - streamStart) + " remain";
    return false;
  }
  if (fseeko(f.get(), static_cast<off_t>(streamStart), SEEK_SET) != 0) {
    *error = "cannot seek to the compressed stream";
    return false;
  }

  StreamReader stream(f.get(), info->compressedBytes);
  std::vector<std::string> messages;
  if (!ReadTextRecord(&stream, layout::kRecordMessageTable, "message table", &messages, &info->messageCount, error)) {
    return false;
  }
  uint32_t textCount = 0;
  if (!ReadTextRecord(&stream, layout::kRecordTextTable, "text table", &info->texts, &textCount, error)) return false;
  if (textCount < 4) {
    *error = "the text table holds " + std::to_string(textCount) + " texts, not 4";
    return false;
  }
  uint8_t tag = 0;
  if (!NextTag(&stream, &tag, error)) return false;
  if (tag != layout::kRecordImage) {
    *error = "the record stream holds no image record after the text table";
    return false;
  }
  info->passwordProtected = !info->texts[3].empty();
  return true;
}

}  // namespace keld
