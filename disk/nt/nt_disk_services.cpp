// The NT family's disk services as one table, and the volume open they share.
#include "disk/nt/nt_disk_services.h"

#include "disk/nt/nt_drive_open.h"
#include "core/restore_state.h"
#include "platform/os/error_map.h"

namespace keld {
namespace nt {
namespace {

int32_t PrepareMedium() { return 0; }

// A drive that is empty or a diskette that is write-protected says so in the system's own error,
// which the track writer turns into its closing message; any other failure only asks for formatting.
int32_t ReadFirstTrack() {
  const Geometry& g = gState.parser.geometry;
  platform::SetLastError(platform::kErrorSuccess);  // a short read leaves no error of its own
  if (NtTrackIo(gState.drive.deviceHandle, gState.parser.verifyBuffer, 0, 0, g.sectorsPerTrack,
                g.bytesPerSector, kTrackRead) == 0)
    return 0;
  const uint32_t error = platform::GetLastError();
  if (error == platform::kErrorNotReady || error == platform::kErrorWriteProtect)
    return static_cast<int32_t>(error);
  return -1;
}

int32_t WriteCurrentTrack() {
  return NtTrackIo(gState.drive.deviceHandle, gState.parser.trackBuffer, gState.parser.currentHead,
                   gState.parser.currentCylinder, gState.drive.sectorsThisTrack, gState.parser.geometry.bytesPerSector,
                   kTrackWrite);
}

void FormatWhileCopyingBegins() {}

}  // namespace

platform::Volume* OpenNtVolume(const char* driveSpec) { return platform::OpenVolume(driveSpec); }

const DiskServices kDiskServices = {
    OpenNtDrive, ReleaseNtDrive, PrepareMedium, ReadFirstTrack,
    FormatTrack, WriteCurrentTrack, FormatWhileCopyingBegins,
};

}  // namespace nt
}  // namespace keld
