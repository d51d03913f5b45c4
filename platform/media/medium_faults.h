// Faults that tests plant under a medium, and what the medium did, by the path of its device or
// image file. Any backend can carry them: the drive's medium is opened wrapped in a faulty medium
// while faults are set for its path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Medium;

struct TrackAddress {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  bool operator==(const TrackAddress&) const = default;
};

struct MediumFaults {
  std::vector<TrackAddress> failUntilFormatted;     // writes fail until the track is formatted
  std::vector<TrackAddress> alwaysFail;             // writes always fail
  std::vector<TrackAddress> corruptUntilFormatted;  // writes land with one byte changed
  int64_t removeAfterWrites = -1;                   // the medium leaves the drive after n writes
};

struct MediumJournal {
  std::vector<TrackAddress> formatted;  // in the order the tracks were formatted
  uint64_t writes = 0;
};

// Tracks are counted in the layout of the medium's format at the time of the request.
void SetMediumFaults(const std::string& path, const MediumFaults& faults);
void ClearMediumFaults();
MediumJournal GetMediumJournal(const std::string& path);

// The medium as opened for `path`: wrapped in the faulty medium while faults are set for it.
std::unique_ptr<Medium> WithMediumFaults(const std::string& path, std::unique_ptr<Medium> medium);

}  // namespace platform
