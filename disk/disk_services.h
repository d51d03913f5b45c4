// The disk services of a system family, as the drive opening and the track writer use them. Each
// family brings its own set; the track writer's sequence stays the same for both.
#pragma once

#include <cstdint>

#include "core/medium_fit.h"

namespace keld {

struct DiskServices {
  // Opens, locks and compares the drive after the drive-type gate (the family's steps of opening).
  DriveOpening (*openDrive)(const char* driveSpec);
  void (*releaseDrive)();
  // Work on the medium before the test read (the other family writes its boot sector here).
  int32_t (*prepareMedium)();
  // Reads the first track into verifyBuffer: 0, or the failure (21 and 19 stop the run).
  int32_t (*readFirstTrack)();
  int32_t (*formatTrack)(uint16_t head, uint16_t cylinder);
  // Writes sectorsThisTrack sectors of trackBuffer at the current position: 0 or a failure.
  int32_t (*writeCurrentTrack)();
  // Called when format while copying begins (at initialisation or after a failed write).
  void (*formatWhileCopyingBegins)();
};

// The services of the running family (isNtFamily).
const DiskServices* FamilyDiskServices();

}  // namespace keld
