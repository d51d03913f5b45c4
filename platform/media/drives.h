// Drive letters A: to Z:, their types, and the program's own file and drive.
//
// Letters are the program's vocabulary; on Linux they map to media. A: and B: are /dev/fd0 and
// /dev/fd1 when those exist, further removable block devices take the next free letters, and
// KELD_DRIVES (for example "A=/dev/sdc,B=/srv/disks/blank.img") maps letters to devices or to
// files, each file a virtual floppy. A letter of KELD_DRIVES may also be given a type instead of a
// path ("C=fixed", "D=remote", "E=cdrom", "F=ramdisk", "G=none") so that the refusals can be seen.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum DriveType : uint32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
  kDriveRamdisk = 6,
};

// Type of the drive named by a root path ("a:", "A:\", "b:" ...). Upper and lower case alike.
uint32_t GetDriveType(const char* rootPath);

// The medium behind a drive letter: a device node or a virtual floppy file; empty when none.
std::string DriveMediumPath(char letter);
// True when the medium is a plain file (a virtual floppy).
bool DriveIsVirtual(char letter);

// Full path of the program's own file, at most `capacity` - 1 characters; returns its length.
// It is the file system's own path (it opens as it is), so it carries no drive letter: the drive
// that holds the file is OwnDriveLetter().
uint32_t GetModuleFileName(char* buffer, uint32_t capacity);
// Harnesses that run the whole job name the file it reads as its own; empty puts the real one back.
void SetModuleFileNameForTesting(const std::string& path);

// Whether `path` is a block device whose medium can be taken out (the floppy controller's drives,
// a USB floppy drive, a card reader); fixed disks are not.
bool IsRemovableBlockDevice(const std::string& path);

// Re-reads the drive map (KELD_DRIVES and the devices); tests call it after changing the variable.
// An item of KELD_DRIVES that names no letter and medium is reported on standard error, not dropped
// in silence.
void RefreshDrives();

// One line per letter that has a drive: "A:  /dev/fd0 (device)", "B:  /srv/b.img (virtual floppy)",
// "C:  fixed disk (never written)". For the console's `drives` command.
std::string DescribeDrives();

}  // namespace platform

namespace platform {

// Letter (upper case) of the drive whose medium holds the program's own file, or 0 when none does:
// a mapped device that holds the file system the file lives on, or a letter mapped to a directory
// (a mounted medium's mount point) under which the file lies.
char OwnDriveLetter();

}  // namespace platform
