// Reading a whole diskette (or removable medium) from its drive, track by track, into an image.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/media.h"

namespace keldpack {

// An unreadable sector is given the format's fill byte when bad sectors are allowed.
using platform::kFormatFillByte;
// Reads of a track that fails are tried this many times in all before its sectors are read one by one.
constexpr int kTrackReadTries = 3;

struct BadSector {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  uint32_t sector = 0;  // counted from 1, as on the diskette
};

// Receives the image in order, one track at a time; false stops the reading.
using TrackSink = std::function<bool(const uint8_t* data, size_t size)>;

// Reads the medium of geometry `g` track by track. A track that cannot be read is tried again, then
// sector by sector; a sector that stays unreadable is listed in `bad` and, when `allowBadSectors`,
// filled with kFormatFillByte, otherwise the reading fails naming its position.
bool ReadMediumImage(platform::Medium& medium, const platform::MediumGeometry& g, bool allowBadSectors,
                     const TrackSink& sink, std::vector<BadSector>* bad, std::string* error);

// The sentence the technical text gets about the sectors that were filled.
std::string BadSectorNote(const std::vector<BadSector>& bad);

// Whether `word` is a drive word such as a:, which names a drive the way the restorer does
// (KELD_DRIVES, /dev/fd0 ...).
bool IsDriveWord(const std::string& word);

// The drive that `name` (a drive word, or a removable block device) stands for, opened for reading
// only; null, with the reason, when it is no removable drive.
std::unique_ptr<platform::Medium> OpenDriveForReading(const std::string& name, std::string* error);

// Why the medium in `name` could not be sensed or read, from the error the drive left.
std::string MediumFailure(const std::string& name);

}  // namespace keldpack
