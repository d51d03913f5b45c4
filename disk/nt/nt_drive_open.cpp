// The NT family's way of taking the drive: open the raw volume, lock it, and compare the medium in
// it with the image.
#include "disk/nt/nt_drive_open.h"

#include <cstdint>

#include "disk/drive_open.h"
#include "disk/nt/nt_disk_services.h"
#include "platform/os/error_map.h"
#include "records/message_catalogue.h"
#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "records/message_rows.h"

namespace keld {
namespace nt {
namespace {

constexpr uint32_t kMaxDisketteSectors = 5760;

// A request about the medium failed: what it is stays unknown, so the copy formats it, and the
// system's error goes with that decision.
DriveOpening Failed() { return FormatWhileCopying(static_cast<int32_t>(platform::GetLastError())); }

// A removable medium smaller than the image. The volume may cover only part of the medium; once
// its old format is forgotten it can be counted anew.
DriveOpening RecountRemovableMedium(uint32_t imageSectors, const char* driveSpec) {
  platform::Volume* volume = gState.drive.deviceHandle;
  const uint32_t sectorSize = gState.parser.geometry.bytesPerSector ? gState.parser.geometry.bytesPerSector : 512;
  // When the whole medium is smaller than the image, forgetting its format cannot help, and
  // wiping its first sector would only destroy what is on it.
  uint64_t mediumBytes = 0;
  if (volume->GetLength(&mediumBytes) && mediumBytes / sectorSize < imageSectors)
    return DriveRefused(kStatusImageTooLarge);

  uint8_t zeros[512] = {};
  uint32_t written = 0;
  volume->WriteAt(0, zeros, sizeof zeros, &written);
  if (!volume->Dismount() || !volume->Unlock()) return Failed();
  platform::CloseVolume(volume);
  gState.drive.deviceHandle = OpenNtVolume(driveSpec);
  if (gState.drive.deviceHandle == nullptr) {
    ReportLine(Msg(kMsgInvalidDrive));
    return FormatWhileCopying(static_cast<int32_t>(platform::GetLastError()));
  }
  gState.drive.deviceHandle->Lock();
  return ProbeMediumSize(gState.drive.deviceHandle) < imageSectors ? DriveRefused(kStatusImageTooLarge) : MediumFits();
}

// Whether the drive is a diskette drive that takes no diskette as large as the image. A drive
// formats nothing larger than it is made for, medium or not, so such an image is refused before
// anything is written (as the 9x family refuses it from the drive's default parameters).
bool ImageBeyondDisketteDrive(uint32_t imageSectors) {
  platform::DriveGeometry types[16];
  uint32_t count = 0;
  if (!gState.drive.deviceHandle->GetMediaTypes(types, 16, &count) || count == 0) return false;
  uint64_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (types[i].mediaType == platform::kMediaRemovable) return false;
    const uint64_t sectors = types[i].cylinders * types[i].tracksPerCylinder * types[i].sectorsPerTrack;
    if (sectors > largest) largest = sectors;
  }
  return imageSectors > largest;
}

}  // namespace

DriveOpening OpenNtDrive(const char* driveSpec) {
  gState.drive.deviceHandle = OpenNtVolume(driveSpec);
  if (gState.drive.deviceHandle == nullptr) {
    ReportLine(Msg(kMsgNeedRawAccess));
    return DriveRefused(kStatusNoRawAccess);
  }
  gState.drive.driveOpened = 1;

  if (!gState.drive.deviceHandle->Lock() && platform::GetLastError() == platform::kErrorAccessDenied) {
    ReportLine(Msg(kMsgDriveInUse));
    // A file system that has the medium mounted keeps writing to it: tracks written beneath it
    // would be corrupted by it, and it by them. The run does not go on.
    return DriveRefused(kStatusNoRawAccess);
  }

  const Geometry& g = gState.parser.geometry;
  const uint32_t imageSectors = TotalSectors(g);
  if (ImageBeyondDisketteDrive(imageSectors)) return DriveRefused(kStatusImageTooLarge);

  platform::DriveGeometry geometry;
  if (!gState.drive.deviceHandle->GetGeometry(&geometry)) return Failed();

  if (geometry.mediaType == platform::kMediaRemovable) {
    gState.drive.largeMedium = kLargeMediumFlag;
    if (ProbeMediumSize(gState.drive.deviceHandle) >= imageSectors) return MediumFits();
    return RecountRemovableMedium(imageSectors, driveSpec);
  }

  uint32_t capacity = 0;
  if (geometry.cylinders <= UINT32_MAX && geometry.bytesPerSector == 512) {
    capacity = static_cast<uint32_t>(uint64_t{geometry.sectorsPerTrack} *
                                     geometry.tracksPerCylinder * geometry.cylinders);
  }
  if (imageSectors > kMaxDisketteSectors) return DriveRefused(kStatusImageTooLarge);
  if (capacity != imageSectors) return FormatWhileCopying();
  if (gState.drive.largeMedium) return MediumFits();
  const bool same = g.sectorsPerTrack == static_cast<uint16_t>(geometry.sectorsPerTrack) &&
                    g.heads == static_cast<uint16_t>(geometry.tracksPerCylinder) &&
                    g.cylinders == static_cast<uint16_t>(geometry.cylinders);
  return same ? MediumFits() : FormatWhileCopying();
}

void ReleaseNtDrive() {
  if (gState.drive.deviceHandle != nullptr) {
    gState.drive.deviceHandle->Dismount();
    gState.drive.deviceHandle->Unlock();
    platform::CloseVolume(gState.drive.deviceHandle);
    gState.drive.deviceHandle = nullptr;
  }
}

}  // namespace nt
}  // namespace keld
