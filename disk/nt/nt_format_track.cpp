// Formatting one track on the NT family, and the neutral boot sector that follows the first one.
#include <cstring>

#include "disk/nt/nt_disk_services.h"
#include "platform/media/diskette_formats.h"
#include "platform/os/error_map.h"
#include "platform/os/sync.h"
#include "records/message_catalogue.h"
#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "core/time_limits.h"
#include "records/message_rows.h"

namespace keld {
namespace nt {
namespace {

// Sector numbers of a 21-sector track, interleaved 2:1.
constexpr uint16_t kInterleaved21[21] = {1, 12, 2, 13, 3, 14, 4, 15, 5, 16, 6,
                                         17, 7, 18, 8, 19, 9, 20, 10, 21, 11};

// The built-in geometry row of the neutral boot sector: that of the media type's format, the
// 1.44 MB row for media types without a row of their own.
const uint8_t* GeometryRowFor(uint32_t mediaType) {
  const platform::DisketteFormat* f = platform::FindDisketteFormatOfMediaType(mediaType);
  if (f == nullptr || f->geometryRow < 0) f = &platform::kDisketteFormats[platform::kFormat1440K];
  return kGeometryTable[f->geometryRow];
}

bool SendFormatRequest(uint32_t mediaType, uint16_t head, uint16_t cylinder) {
  platform::Volume* volume = gState.drive.deviceHandle;
  if (volume == nullptr) {
    platform::SetLastError(platform::kErrorInvalidHandle);
    return false;
  }
  if (gState.parser.geometry.sectorsPerTrack == 21) {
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
  const Geometry& g = gState.parser.geometry;
  // Every media type formats 512-byte sectors; a geometry outside the table has no media type and
  // its tracks cannot be formatted (a medium that already fits is still written).
  if (g.bytesPerSector != 512 || g.heads == 0) return platform::kMediaUnknown;
  // One head: the 40-cylinder single-sided formats; 40 cylinders: the double-sided 5.25" ones;
  // anything else the 80-cylinder formats, by sectors per track (21 is the 1.44 MB type).
  const uint32_t heads = g.heads == 1 ? 1 : 2;
  const uint32_t cylinders = (g.heads == 1 || gState.parser.cylinderCount == 40) ? 40 : 80;
  const platform::DisketteFormat* f = platform::FindDisketteFormat(cylinders, heads, g.sectorsPerTrack);
  return f != nullptr ? f->mediaType : platform::kMediaUnknown;
}

void BuildNeutralBootSector(uint32_t mediaType, uint8_t sector[512]) {
  std::memset(sector, 0, 512);
  std::memcpy(sector + 11, GeometryRowFor(mediaType), 17);
  sector[38] = 0x29;
  std::memset(sector + 43, ' ', 19);
  std::memcpy(sector + 54, "FAT", 3);
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

int32_t FormatTrack(uint16_t head, uint16_t cylinder) {
  const uint32_t mediaType = MediaTypeForImage();
  // A failed request ends the run with the system's own error, so that a write-protected diskette
  // (19) or an empty drive (21) closes as such, and never as 1, the status of a run the user stopped.
  // A layout without a media type cannot be asked for at all.
  int32_t failure = 0;
  if (mediaType == platform::kMediaUnknown) {
    failure = platform::kErrorInvalidParameter;
  } else if (!SendFormatRequest(mediaType, head, cylinder)) {
    const uint32_t error = platform::GetLastError();
    failure = error != 0 ? static_cast<int32_t>(error) : 1;
  }
  if (cylinder != 0 || head != 0) return failure;

  uint8_t boot[512];
  BuildNeutralBootSector(mediaType, boot);
  gState.job.lastResult = NtTrackIo(gState.drive.deviceHandle, boot, 0, 0, 1, 512, kTrackWrite);

  // The system learns the new format only from a volume opened after it.
  if (gState.drive.deviceHandle != nullptr) {
    gState.drive.deviceHandle->Unlock();
    platform::CloseVolume(gState.drive.deviceHandle);
    gState.drive.deviceHandle = nullptr;
    platform::Sleep(kFormatSettleMs);
  }
  gState.drive.deviceHandle = OpenNtVolume(gState.options.targetDrive);
  if (gState.drive.deviceHandle == nullptr) {
    gState.job.lastResult = kStatusNoRawAccess;
    return kStatusNoRawAccess;
  }
  gState.drive.deviceHandle->CheckVerify();
  // In the gap without the lock something may have taken the fresh diskette (a desktop mounting
  // it, say); writing on under its file system would corrupt both.
  if (!gState.drive.deviceHandle->Lock() && platform::GetLastError() == platform::kErrorAccessDenied) {
    ReportLine(Msg(kMsgDriveInUse));
    gState.job.lastResult = kStatusNoRawAccess;
    return kStatusNoRawAccess;
  }
  platform::DriveGeometry ignored;
  gState.drive.deviceHandle->GetGeometry(&ignored);
  return failure;
}

}  // namespace nt
}  // namespace keld
