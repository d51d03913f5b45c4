// The drive letters, built once and kept until RefreshDrives, behind one lock: the same on every
// system; how the letters are found is each system's own.
#pragma once

#include "platform/media/drive_letters.h"

namespace platform {

// Each system's drives file: the letters as the system and KELD_DRIVES give them now, laid over
// empty entries. Runs under the map's lock.
void BuildDriveLetters(DriveLetters& letters);

// The index of a letter, upper or lower case, in DriveLetters; -1 for anything else.
int DriveLetterIndex(char letter);
// The entry of a letter; an empty one (no drive) for anything that is not a letter.
DriveEntry DriveEntryOf(char letter);
// Every letter's entry, copied out so that the caller need not hold the lock.
DriveLetters AllDriveEntries();

}  // namespace platform
