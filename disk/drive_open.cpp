// Choosing, opening and releasing the target drive: the drive-type gate, the family's way of taking
// the drive, and the count of a medium's readable sectors.
#include "disk/drive_open.h"

#include <vector>

#include "disk/disk_services.h"
#include "platform/media/drives.h"
#include "platform/media/volume.h"
#include "core/restore_state.h"
#include "core/target_drive.h"
#include "core/status_codes.h"

namespace keld {
namespace {

// Upper bound of the sector-count search and also its first probe, so a medium that reads even
// there counts as that large.
constexpr uint32_t kProbeCeiling = 1048576;
constexpr int kMaxProbes = 100;

// A sector counts as readable only when all of it arrives; the byte offset is formed in 64 bits.
bool SectorReadable(platform::Volume* volume, uint32_t sector, uint32_t sectorSize, uint8_t* buffer) {
  uint32_t transferred = 0;
  return volume->ReadAt(uint64_t{sector} * sectorSize, buffer, sectorSize, &transferred) &&
         transferred == sectorSize;
}

}  // namespace

// The drive-type gate runs before any family service is asked; removable and other types fall
// through to the family's opening.
DriveOpening OpenTargetDrive(const char* driveSpec) {
  switch (platform::GetDriveType(driveSpec)) {
    case platform::kDriveUnknown:
    case platform::kDriveNoRootDir:
      return DriveRefused(kStatusNoDrive);
    case platform::kDriveFixed:
    case platform::kDriveRemote:
    case platform::kDriveCdrom:
    case platform::kDriveRamdisk:
      return DriveRefused(kStatusNotRemovable);
    default:
      break;
  }
  const DiskServices* services = FamilyDiskServices();
  if (services == nullptr) return DriveRefused(kStatusNoRawAccess);
  return services->openDrive(driveSpec);
}

uint32_t ProbeMediumSize(platform::Volume* volume) {
  if (volume == nullptr) return 0;
  // Without an image sector size, 512 bytes are read per probe.
  const uint32_t sectorSize = gState.parser.geometry.bytesPerSector ? gState.parser.geometry.bytesPerSector : 512;
  std::vector<uint8_t> sector(sectorSize);
  uint32_t low = 0, high = kProbeCeiling, probe = kProbeCeiling;
  // Each probe keeps low readable and high unreadable; a 2880-sector diskette ends at low 2879,
  // high 2880.
  for (int probes = 0; probes < kMaxProbes && high - low > 1; ++probes) {
    if (SectorReadable(volume, probe, sectorSize, sector.data())) {
      low = probe;
    } else {
      high = probe;
    }
    probe = low + (high - low) / 2;
  }
  uint32_t first = high > 0 ? high - 1 : 0;
  while (SectorReadable(volume, first, sectorSize, sector.data())) ++first;
  return first;
}

void ReleaseDrive() {
  if (const DiskServices* services = FamilyDiskServices()) services->releaseDrive();
  // Cleared even when no family services exist.
  gState.drive.driveOpened = 0;
}

}  // namespace keld
