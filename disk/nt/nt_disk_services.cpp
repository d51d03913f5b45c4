// The NT family's disk services as one table, and the volume open they share.
#include "disk/nt/nt_disk_services.h"

#include "disk/nt/nt_drive_open.h"
#include "core/restore_state.h"

namespace keld {
namespace nt {
namespace {

int32_t PrepareMedium() { return 0; }

int32_t ReadFirstTrack() {
  const Geometry& g = gState.geometry;
  return NtTrackIo(gState.deviceHandle, gState.verifyBuffer, 0, 0, g.sectorsPerTrack,
                   g.bytesPerSector, kTrackRead);
}

int32_t WriteCurrentTrack() {
  return NtTrackIo(gState.deviceHandle, gState.trackBuffer, gState.currentHead,
                   gState.currentCylinder, gState.sectorsThisTrack, gState.geometry.bytesPerSector,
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
