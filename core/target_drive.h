// What the restore asks of the target drive: take it, set up the writing, put one track on it,
// give it back. The disk layer (disk/) implements it over the running family's disk services; the
// record parser and the restore job call it without knowing how a drive is reached.
#pragma once

#include <cstdint>

#include "core/medium_fit.h"

namespace keld {

// Checks the drive's type, opens and locks it and compares its medium with the image.
DriveOpening OpenTargetDrive(const char* driveSpec);
// Sets up the track writer for a run from cylinder 0 head 0: 0, or the status that stops the run.
int32_t InitTrackWriter();
// Writes the track in trackBuffer at the current position (formatting first when it must) and
// moves the position on: 0, or the failure that stops the run.
int32_t WriteTrack();
void ReleaseDrive();

}  // namespace keld
