// The 9x family's way of taking the drive: the VWIN32 device, the volume lock, and the drive's
// default parameters compared with the image. And the release at the end.
#include <cctype>
#include <cstdlib>

#include "core/job_report.h"
#include "core/restore_state.h"
#include "core/status_codes.h"
#include "disk/win9x/win9x_disk_services.h"
#include "core/le_bytes.h"
#include "platform/os/sync.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"

namespace keld {
namespace win9x {
namespace {

// The media descriptor of a drive of fixed or larger removable media; no diskette format uses it.
constexpr uint8_t kLargeMediaDescriptor = 0xF8;

uint32_t DeviceSectors() {
  const uint16_t total16 = ReadLe16(gState.drive.deviceBpb + 8);
  return total16 != 0 ? total16 : ReadLe32(gState.drive.deviceBpb + 21);
}

void CloseDevice() {
  platform::CloseVwin32Device(gState.drive.vwin32Handle);
  gState.drive.vwin32Handle = nullptr;
  std::free(gState.drive.bootBuffer);
  gState.drive.bootBuffer = nullptr;
}

}  // namespace

int32_t RefuseMediumInUse() {
  ReportLine(Msg(kMsgDriveInUse));
  CloseDevice();
  gState.drive.driveOpened = 0;
  gState.job.lastResult = kStatusNoRawAccess;
  return kStatusNoRawAccess;
}

DriveOpening Open9xDrive(const char* driveSpec) {
  gState.drive.bootBuffer = static_cast<uint8_t*>(std::calloc(kBootBufferBytes, 1));
  gState.drive.vwin32Handle = platform::OpenVwin32Device("\\\\.\\vwin32");
  // A medium that a file system or another program holds is never written under it.
  gState.job.lastResult = LockVolume(driveSpec);
  if (gState.job.lastResult == kDosAccessDenied) return DriveRefused(RefuseMediumInUse());
  gState.drive.driveOpened = 1;
  // The drive's default parameters: what it can take, whatever medium is in it now.
  // Not known: the copy formats, and its requests tell why.
  if (const int32_t failed = GetDeviceParams(0, gState.drive.deviceBpb); failed != 0) return FormatWhileCopying(failed);
  // A drive of larger media is written sector for sector, as the NT family writes a removable medium:
  // never formatted as a diskette, never changed in size.
  if (gState.drive.deviceBpb[10] == kLargeMediaDescriptor) gState.drive.largeMedium = kLargeMediumFlag;

  // Diskettes have 512-byte sectors, and the boot buffer holds two of them.
  if (gState.parser.geometry.bytesPerSector != 512) return DriveRefused(kStatusImageTooLarge);
  // The default parameters describe the largest medium the drive takes (a drive of larger media:
  // the medium in it), so no wiping of the medium's boot sector could make room: an image beyond
  // them is refused before anything is written.
  return TotalSectors(gState.parser.geometry) <= DeviceSectors() ? MediumFits() : DriveRefused(kStatusImageTooLarge);
}

void Release9xDrive() {
  std::free(gState.drive.bootBuffer);
  gState.drive.bootBuffer = nullptr;
  if (gState.drive.vwin32Handle == nullptr) return;
  UnlockVolume(gState.options.targetDrive);
  if (IsDisketteDrive(gState.options.targetDrive) || gState.drive.largeMedium) {
    if (gState.drive.paramsChanged) {
      SetDeviceParams(kSetDefault, gState.drive.deviceBpb, true);
      SetDeviceParams(kSetBoth, gState.drive.deviceBpb, true);
      gState.drive.paramsChanged = 0;
    }
    uint8_t access[2] = {0, 0xFF};
    DosIoctlRecord(DosDriveNumber(), kIoctlSetAccessFlag, access, sizeof access);
    DosIoctl(DosDriveNumber(), kIoctlEject, 0);
  }
  // Every drive's device is closed, so that its locks end with the run.
  CloseDevice();
}

}  // namespace win9x
}  // namespace keld
