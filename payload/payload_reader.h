// Inspecting a self-restoring image file: where its payload is and what the payload holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/disk_geometry.h"

namespace keld {

struct PayloadInfo {
  uint64_t fileBytes = 0;
  uint32_t payloadOffset = 0;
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

// Reads the payload of the file at `path` as far as the text table; the image itself is not
// decompressed. False with a reason when the file is no self-restoring image file or is damaged.
bool ReadPayloadInfo(const std::string& path, PayloadInfo* info, std::string* error);

}  // namespace keld
