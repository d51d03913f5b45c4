// Faults that tests plant under the virtual floppy, and what it did, by image file path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct TrackAddress {
  uint32_t cylinder = 0;
  uint32_t head = 0;
  bool operator==(const TrackAddress&) const = default;
};

struct VirtualFloppyFaults {
  std::vector<TrackAddress> failUntilFormatted;     // writes fail until the track is formatted
  std::vector<TrackAddress> alwaysFail;             // writes always fail
  std::vector<TrackAddress> corruptUntilFormatted;  // writes land with one byte changed
  int64_t removeAfterWrites = -1;                   // the diskette leaves the drive after n writes
};

struct VirtualFloppyJournal {
  std::vector<TrackAddress> formatted;  // in the order the tracks were formatted
  uint64_t writes = 0;
};

// Tracks are counted in the layout of the file's format at the time of the request.
void SetVirtualFloppyFaults(const std::string& path, const VirtualFloppyFaults& faults);
void ClearVirtualFloppyFaults();
VirtualFloppyJournal GetVirtualFloppyJournal(const std::string& path);

}  // namespace platform
