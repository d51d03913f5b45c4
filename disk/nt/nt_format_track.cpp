// Formatting one track on the NT family, and the neutral boot sector that follows the first one.
#include <cstring>

#include "disk/nt/nt_disk_services.h"
#include "platform/error_map.h"
#include "platform/sync.h"
#include "records/message_catalogue.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "ui/message_output.h"
#include "records/message_rows.h"

namespace keld {
namespace nt {
namespace {

// Sector numbers of a 21-sector track, interleaved 2:1.
constexpr uint16_t kInterleaved21[21] = {1, 12, 2, 13, 3, 14, 4, 15, 5, 16, 6,
                                         17, 7, 18, 8, 19, 9, 20, 10, 21, 11};

// Rows of the built-in geometry table.
constexpr size_t kRow320K = 0, kRow360K = 1, kRow720K = 2, kRow1200K = 3, kRow1440K = 4,
                 kRow2880K = 5;

size_t TableRowFor(uint32_t mediaType) {
  switch (mediaType) {
    case platform::kMediaF5_1Pt2_512: return kRow1200K;
    case platform::kMediaF3_2Pt88_512: return kRow2880K;
    case platform::kMediaF3_720_512: return kRow720K;
    case platform::kMediaF5_360_512: return kRow360K;
    case platform::kMediaF5_320_512: return kRow320K;
    default: return kRow1440K;
  }
}

bool SendFormatRequest(uint32_t mediaType, uint16_t head, uint16_t cylinder) {
  platform::Volume* volume = gState.deviceHandle;
  if (volume == nullptr) {
    platform::SetLastError(platform::kErrorInvalidHandle);
    return false;
  }
  if (gState.geometry.sectorsPerTrack == 21) {
    platform::FormatExParameters p;
    p.mediaType = platform::kMediaF3_1Pt44_512;
    p.startCylinderNumber = p.endCylinderNumber = cylinder;
    p.startHeadNumber = p.endHeadNumber = head;
    p.formatGapLength = 5;
    p.sectorsPerTrack = 21;
    std::memcpy(p.sectorNumber, kInterleaved21, sizeof kInterleaved21);
    return volume->FormatTracksEx(p);
  }
  platform::FormatParameters p;
  p.mediaType = mediaType;
  p.startCylinderNumber = p.endCylinderNumber = cylinder;
  p.startHeadNumber = p.endHeadNumber = head;
  return volume->FormatTracks(p);
}

}  // namespace

uint32_t MediaTypeForImage() {
  const Geometry& g = gState.geometry;
  // Every media type formats 512-byte sectors; a geometry outside the table has no media type and
  // its tracks cannot be formatted (a medium that already fits is still written).
  if (g.bytesPerSector != 512 || g.heads == 0) return platform::kMediaUnknown;
  if (g.heads == 1) {
    if (g.sectorsPerTrack == 8) return platform::kMediaF5_160_512;
    return g.sectorsPerTrack == 9 ? platform::kMediaF5_180_512 : platform::kMediaUnknown;
  }
  if (gState.cylinderCount == 40) {
    if (g.sectorsPerTrack == 8) return platform::kMediaF5_320_512;
    return g.sectorsPerTrack == 9 ? platform::kMediaF5_360_512 : platform::kMediaUnknown;
  }
  switch (g.sectorsPerTrack) {
    case 9: return platform::kMediaF3_720_512;
    case 15: return platform::kMediaF5_1Pt2_512;
    case 18: case 21: return platform::kMediaF3_1Pt44_512;
    case 36: return platform::kMediaF3_2Pt88_512;
    default: return platform::kMediaUnknown;
  }
}

void BuildNeutralBootSector(uint32_t mediaType, uint8_t sector[512]) {
  std::memset(sector, 0, 512);
  std::memcpy(sector + 11, kGeometryTable[TableRowFor(mediaType)], 17);
  sector[38] = 0x29;
  std::memset(sector + 43, ' ', 19);
  std::memcpy(sector + 54, "FAT", 3);
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

int32_t FormatTrack(uint16_t head, uint16_t cylinder) {
  const uint32_t mediaType = MediaTypeForImage();
  const bool formatted = mediaType != platform::kMediaUnknown &&
                         SendFormatRequest(mediaType, head, cylinder);
  if (cylinder != 0 || head != 0) return formatted ? 0 : 1;

  uint8_t boot[512];
  BuildNeutralBootSector(mediaType, boot);
  gState.lastResult = NtTrackIo(gState.deviceHandle, boot, 0, 0, 1, 512, kTrackWrite);

  // The system learns the new format only from a volume opened after it.
  if (gState.deviceHandle != nullptr) {
    gState.deviceHandle->Unlock();
    platform::CloseVolume(gState.deviceHandle);
    gState.deviceHandle = nullptr;
    platform::Sleep(1000);
  }
  gState.deviceHandle = OpenNtVolume(gState.targetDrive);
  if (gState.deviceHandle == nullptr) {
    gState.lastResult = kStatusNoRawAccess;
    return kStatusNoRawAccess;
  }
  gState.deviceHandle->CheckVerify();
  // In the gap without the lock something may have taken the fresh diskette (a desktop mounting
  // it, say); writing on under its file system would corrupt both.
  if (!gState.deviceHandle->Lock() && platform::GetLastError() == platform::kErrorAccessDenied) {
    AddMessage(Msg(kMsgDriveInUse));
    gState.lastResult = kStatusNoRawAccess;
    return kStatusNoRawAccess;
  }
  platform::DriveGeometry ignored;
  gState.deviceHandle->GetGeometry(&ignored);
  return formatted ? 0 : 1;
}

}  // namespace nt
}  // namespace keld
