// The NT family's way of taking the drive: open the raw volume, lock it, and compare the medium in
// it with the image.
#include "disk/nt/nt_drive_open.h"

#include <cstdint>

#include "disk/drive_open.h"
#include "disk/nt/nt_disk_services.h"
#include "platform/os/error_map.h"
#include "records/message_catalogue.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "ui/message_output.h"
#include "records/message_rows.h"

namespace keld {
namespace nt {
namespace {

constexpr uint32_t kMaxDisketteSectors = 5760;

int32_t Failed() {
  gState.lastResult = static_cast<int32_t>(platform::GetLastError());
  return 1;
}

// A removable medium smaller than the image. The volume may cover only part of the medium; once
// its old format is forgotten it can be counted anew.
int32_t RecountRemovableMedium(uint32_t imageSectors, const char* driveSpec) {
  platform::Volume* volume = gState.deviceHandle;
  const uint32_t sectorSize = gState.geometry.bytesPerSector ? gState.geometry.bytesPerSector : 512;
  // When the whole medium is smaller than the image, forgetting its format cannot help, and
  // wiping its first sector would only destroy what is on it.
  uint64_t mediumBytes = 0;
  if (volume->GetLength(&mediumBytes) && mediumBytes / sectorSize < imageSectors)
    return kStatusImageTooLarge;

  uint8_t zeros[512] = {};
  uint32_t written = 0;
  volume->WriteAt(0, zeros, sizeof zeros, &written);
  if (!volume->Dismount() || !volume->Unlock()) return Failed();
  platform::CloseVolume(volume);
  gState.deviceHandle = OpenNtVolume(driveSpec);
  if (gState.deviceHandle == nullptr) {
    AddMessage(Msg(kMsgInvalidDrive));
    return 1;
  }
  gState.deviceHandle->Lock();
  return ProbeMediumSize(gState.deviceHandle) < imageSectors ? kStatusImageTooLarge : 0;
}

// Whether the drive is a diskette drive that takes no diskette as large as the image. A drive
// formats nothing larger than it is made for, medium or not, so such an image is refused before
// anything is written (as the 9x family refuses it from the drive's default parameters).
bool ImageBeyondDisketteDrive(uint32_t imageSectors) {
  platform::DriveGeometry types[16];
  uint32_t count = 0;
  if (!gState.deviceHandle->GetMediaTypes(types, 16, &count) || count == 0) return false;
  uint64_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (types[i].mediaType == platform::kMediaRemovable) return false;
    const uint64_t sectors = types[i].cylinders * types[i].tracksPerCylinder * types[i].sectorsPerTrack;
    if (sectors > largest) largest = sectors;
  }
  return imageSectors > largest;
}

}  // namespace

int32_t OpenNtDrive(const char* driveSpec) {
  gState.deviceHandle = OpenNtVolume(driveSpec);
  if (gState.deviceHandle == nullptr) {
    AddMessage(Msg(kMsgNeedRawAccess));
    gState.lastResult = kStatusNoRawAccess;
    return kStatusNoRawAccess;
  }
  gState.driveOpened = 1;

  if (!gState.deviceHandle->Lock() && platform::GetLastError() == platform::kErrorAccessDenied) {
    AddMessage(Msg(kMsgDriveInUse));
    // A file system that has the medium mounted keeps writing to it: tracks written beneath it
    // would be corrupted by it, and it by them. The run does not go on.
    gState.lastResult = kStatusNoRawAccess;
    return kStatusNoRawAccess;
  }

  const Geometry& g = gState.geometry;
  const uint32_t imageSectors = TotalSectors(g);
  if (ImageBeyondDisketteDrive(imageSectors)) return kStatusImageTooLarge;

  platform::DriveGeometry geometry;
  if (!gState.deviceHandle->GetGeometry(&geometry)) return Failed();

  if (geometry.mediaType == platform::kMediaRemovable) {
    gState.largeMedium = kLargeMediumFlag;
    if (ProbeMediumSize(gState.deviceHandle) >= imageSectors) return 0;
    return RecountRemovableMedium(imageSectors, driveSpec);
  }

  uint32_t capacity = 0;
  if (geometry.cylinders <= UINT32_MAX && geometry.bytesPerSector == 512) {
    capacity = static_cast<uint32_t>(uint64_t{geometry.sectorsPerTrack} *
                                     geometry.tracksPerCylinder * geometry.cylinders);
  }
  if (imageSectors > kMaxDisketteSectors) return kStatusImageTooLarge;
  if (capacity != imageSectors) return 1;
  if (gState.largeMedium) return 0;
  const bool same = g.sectorsPerTrack == static_cast<uint16_t>(geometry.sectorsPerTrack) &&
                    g.heads == static_cast<uint16_t>(geometry.tracksPerCylinder) &&
                    g.cylinders == static_cast<uint16_t>(geometry.cylinders);
  return same ? 0 : 1;
}

void ReleaseNtDrive() {
  if (gState.deviceHandle != nullptr) {
    gState.deviceHandle->Dismount();
    gState.deviceHandle->Unlock();
    platform::CloseVolume(gState.deviceHandle);
    gState.deviceHandle = nullptr;
  }
}

}  // namespace nt
}  // namespace keld
