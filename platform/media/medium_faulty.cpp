// The faulty medium: a wrapper over any backend that fails, corrupts or loses writes as a test
// planted, and keeps a journal of formatted tracks and writes.
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/error_map.h"
#include "platform/media/media.h"
#include "platform/media/medium_faults.h"

namespace platform {
namespace {

// The state for one path. formattedSinceSet is the list the fault checks use, and
// journal.formatted is what tests read back; SetMediumFaults empties both.
struct FaultState {
  MediumFaults faults;
  MediumJournal journal;
  std::vector<TrackAddress> formattedSinceSet;
  bool removed = false;  // outlives the handle: a re-opened drive is still empty
};

// This lock guards the map and every FaultState in it.
std::mutex gFaultLock;
std::map<std::string, FaultState>& Faults() {
  static std::map<std::string, FaultState> faults;
  return faults;
}

bool Contains(const std::vector<TrackAddress>& list, TrackAddress t) {
  return std::find(list.begin(), list.end(), t) != list.end();
}

class FaultyMedium : public Medium {
 public:
  FaultyMedium(std::string path, std::unique_ptr<Medium> inner)
      : path_(std::move(path)), inner_(std::move(inner)) {}

  bool Claim() override { return inner_->Claim(); }
  void Unclaim() override { inner_->Unclaim(); }
  // Ready comes first, so a medium marked removed reports not-ready without the inner backend
  // being asked.
  bool Sense(MediumGeometry* geometry) override { return Ready() && inner_->Sense(geometry); }
  // Not gated by Ready, because the drive's format is known without a medium.
  bool DriveFormat(MediumGeometry* geometry) override { return inner_->DriveFormat(geometry); }
  bool Length(uint64_t* bytes) override { return Ready() && inner_->Length(bytes); }
  bool Present() override { return Ready() && inner_->Present(); }
  bool Read(uint64_t offset, void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    return Ready() && inner_->Read(offset, buffer, length, transferred);
  }
  bool Flush() override { return Ready() && inner_->Flush(); }

  // The inner Sense gives the geometry that maps the offset to a track. The fault checks and the
  // write count run under the lock, and the inner write runs after the lock is released.
  bool Write(uint64_t offset, const void* buffer, uint32_t length, uint32_t* transferred) override {
    *transferred = 0;
    if (!Ready()) return false;
    MediumGeometry g;
    if (!inner_->Sense(&g)) return false;
    std::vector<uint8_t> corrupted;
    const void* data = buffer;
    {
      std::lock_guard<std::mutex> guard(gFaultLock);
      FaultState& s = Faults()[path_];
      // With removeAfterWrites 2, two writes pass and the count reaches 2; the third sets
      // `removed`, and from then on every Ready check fails. A value of 0 removes the medium on
      // the first write, and -1 never removes it.
      if (s.faults.removeAfterWrites >= 0 &&
          s.journal.writes >= static_cast<uint64_t>(s.faults.removeAfterWrites)) {
        s.removed = true;
        SetLastError(kErrorNotReady);
        return false;
      }
      // Formatting a track (recorded since faults were set) lifts its until-formatted faults;
      // alwaysFail stays in force.
      const TrackAddress t = TrackOf(g, offset);
      const bool formatted = Contains(s.formattedSinceSet, t);
      if (Contains(s.faults.alwaysFail, t) || (Contains(s.faults.failUntilFormatted, t) && !formatted)) {
        SetLastError(kErrorSectorNotFound);
        return false;
      }
      // The caller's buffer is left untouched: a copy is altered instead. For length 512, byte 256
      // is XORed with 0x5A. The length test avoids indexing an empty copy.
      if (Contains(s.faults.corruptUntilFormatted, t) && !formatted && length > 0) {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        corrupted.assign(bytes, bytes + length);
        corrupted[length / 2] ^= 0x5A;
        data = corrupted.data();
      }
      // The write is counted before the inner write, so a write that then fails in the backend
      // still counts toward removal.
      ++s.journal.writes;
    }
    return inner_->Write(offset, data, length, transferred);
  }

  bool FormatTrack(const TrackLayout& t) override {
    // The track is recorded only after the inner format succeeds, so a failed format lifts no
    // fault.
    if (!Ready() || !inner_->FormatTrack(t)) return false;
    std::lock_guard<std::mutex> guard(gFaultLock);
    FaultState& s = Faults()[path_];
    s.journal.formatted.push_back({t.cylinder, t.head});
    s.formattedSinceSet.push_back({t.cylinder, t.head});
    return true;
  }

 private:
  bool Ready() {
    std::lock_guard<std::mutex> guard(gFaultLock);
    auto it = Faults().find(path_);
    if (it != Faults().end() && it->second.removed) {
      SetLastError(kErrorNotReady);
      return false;
    }
    return true;
  }
  // With 18 sectors of 512 bytes (9216 bytes per track) and 2 heads, offset 20000 lies in track 2,
  // which is cylinder 1, head 0. A zero geometry maps to cylinder 0, head 0.
  static TrackAddress TrackOf(const MediumGeometry& g, uint64_t offset) {
    const uint64_t trackBytes = uint64_t{g.sectorsPerTrack} * g.bytesPerSector;
    if (trackBytes == 0 || g.heads == 0) return {};
    const uint64_t track = offset / trackBytes;
    return {static_cast<uint32_t>(track / g.heads), static_cast<uint32_t>(track % g.heads)};
  }

  std::string path_;
  std::unique_ptr<Medium> inner_;
};

}  // namespace

// The wrapper is chosen at open time: a medium opened before faults are set for its path stays
// unwrapped, and a null medium passes through unchanged.
std::unique_ptr<Medium> WithMediumFaults(const std::string& path, std::unique_ptr<Medium> medium) {
  if (!medium) return medium;
  {
    std::lock_guard<std::mutex> guard(gFaultLock);
    if (Faults().find(path) == Faults().end()) return medium;
  }
  return std::make_unique<FaultyMedium>(path, std::move(medium));
}

void SetMediumFaults(const std::string& path, const MediumFaults& faults) {
  std::lock_guard<std::mutex> guard(gFaultLock);
  // The whole state is replaced, so the journal, the formatted list and the removed flag all start
  // fresh.
  Faults()[path] = FaultState{faults, {}, {}, false};
}

void ClearMediumFaults() {
  std::lock_guard<std::mutex> guard(gFaultLock);
  Faults().clear();
}

MediumJournal GetMediumJournal(const std::string& path) {
  std::lock_guard<std::mutex> guard(gFaultLock);
  auto it = Faults().find(path);
  // The journal is returned as a copy, and it is empty for a path that has no faults set.
  return it == Faults().end() ? MediumJournal{} : it->second.journal;
}

}  // namespace platform
