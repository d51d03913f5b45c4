// The diskette formats known by their size, and media whose format follows from their size alone:
// the same on every system.
#include "platform/media/diskette_formats.h"
#include "platform/os/error_map.h"
#include "platform/media/media.h"

namespace platform {
namespace {

constexpr uint64_t kLargestDiskette = kDisketteFormats[kFormat2880K].Bytes();

}  // namespace

bool GeometryFromSize(uint64_t bytes, MediumGeometry* geometry) {
  if (const DisketteFormat* f = FindDisketteFormatOfSize(bytes)) {
    *geometry = {true, f->cylinders, f->heads, f->sectorsPerTrack, 512, bytes};
    return true;
  }
  if (bytes <= kLargestDiskette) return false;
  *geometry = SectorGeometry(bytes);
  return true;
}

MediumGeometry SectorGeometry(uint64_t bytes) {
  // Such media are addressed by sector; the track layout is only a way of counting them.
  const uint32_t heads = 64, sectorsPerTrack = 32;
  const uint64_t cylinders = bytes / (512ull * heads * sectorsPerTrack);
  return {false, static_cast<uint32_t>(cylinders > 0 ? cylinders : 1), heads, sectorsPerTrack, 512, bytes};
}

MediumGeometry DriveGeometryForSize(uint64_t bytes) {
  const DisketteFormat* f = FindDisketteFormatOfSize(bytes);
  const DisketteFormat& d = kDisketteFormats[f != nullptr ? f->driveFormat : kFormat1440K];
  return {true, d.cylinders, d.heads, d.sectorsPerTrack, 512, d.Bytes()};
}

bool SenseFromLength(Medium& medium, MediumGeometry* geometry) {
  uint64_t bytes = 0;
  if (!medium.Length(&bytes)) return false;
  if (!GeometryFromSize(bytes, geometry)) {
    SetLastError(kErrorUnrecognizedMedia);
    return false;
  }
  return true;
}

}  // namespace platform
