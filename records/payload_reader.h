// Inspecting a self-restoring image file without running it: where its payload is, what the
// payload holds, and the whole image decoded and checked as the restorer would decode it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/disk_geometry.h"

namespace keld {

struct PayloadInfo {
  uint64_t fileBytes = 0;
  uint32_t payloadOffset = 0;
  std::string stubVersion;  // the version of the keld program in front; empty when it names none
  Geometry geometry;
  uint64_t imageBytes = 0;
  bool hasMarker = false;  // AA 55 after the geometry
  uint32_t compressedBytes = 0;
  bool hasStoredChecksum = false;
  uint32_t storedChecksum = 0;
  uint32_t messageCount = 0;
  // The text table's texts in code page 437: label, message to user, technical data, password marker.
  std::vector<std::string> texts;
  bool passwordProtected = false;
};

// Reads the payload of the file at `path` as far as the image record's tag; the image itself is
// not decoded. False with a reason when the file is no self-restoring image file or is damaged.
bool ReadPayloadInfo(const std::string& path, PayloadInfo* info, std::string* error);

// Receives the restored image in order; false stops the decoding (the sink keeps its own reason).
using ImageSink = std::function<bool(const uint8_t* data, size_t size)>;

struct DecodeResult {
  uint64_t imageBytes = 0;       // image bytes decoded
  uint32_t imageChecksum = 0;    // CRC-32 of the restored image
  bool imageRestored = false;    // false: a protected image walked without its password
  bool checksumChecked = false;  // a stored checksum was compared (and matched)
};

// Decodes the whole payload through the restorer's header reader, decompressor and substitution
// table, checks every record as the restorer does and the restored image against the stored CRC-32.
// `password` as typed, or nullptr: a protected image is then only walked (and `sink` must be empty).
// False with a reason for a damaged file, a wrong or missing password, or a sink that stopped.
bool DecodePayload(const std::string& path, const char* password, const ImageSink& sink, PayloadInfo* info,
                   DecodeResult* result, std::string* error);

}  // namespace keld
