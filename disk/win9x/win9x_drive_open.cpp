// The 9x family's way of taking the drive: the VWIN32 device, the volume lock, and the device
// parameters compared with the image; a medium formatted smaller than the image gets its boot
// sector wiped so that the system forgets its format. And the release at the end.
#include <cctype>
#include <cstdlib>

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "disk/win9x/win9x_disk_services.h"
#include "payload/le_bytes.h"
#include "platform/sync.h"
#include "records/message_catalogue.h"
#include "records/message_rows.h"
#include "ui/message_output.h"

namespace keld {
namespace win9x {
namespace {

constexpr int kRecountPasses = 2;
constexpr uint32_t kRecountPauseMs = 2000;

uint32_t DeviceSectors() {
  const uint16_t total16 = ReadLe16(gState.deviceBpb + 8);
  return total16 != 0 ? total16 : ReadLe32(gState.deviceBpb + 21);
}

// Wipes the medium's boot sector: through the BIOS while it serves the drive, else through DOS.
int32_t WipeBootSector(uint8_t* zeros) {
  int32_t result = 0;
  if (!gState.useDosSectorIo) {
    result = BiosDisk(kBiosWrite, zeros, BiosDriveNumber(), 0, 0, 0, 1);
    if (result == 1) gState.useDosSectorIo = 1;
  }
  if (gState.useDosSectorIo) {
    result = AbsWrite(DosDriveNumber(), zeros, 0, 0, 0, 1, gState.diskIoPacket);
    if (result != 0) gState.useDosSectorIo = 0;
  }
  return result;
}

void CloseDevice() {
  platform::CloseVwin32Device(gState.vwin32Handle);
  gState.vwin32Handle = nullptr;
  std::free(gState.bootBuffer);
  gState.bootBuffer = nullptr;
}

}  // namespace

int32_t RefuseMediumInUse() {
  AddMessage(Msg(kMsgDriveInUse));
  CloseDevice();
  gState.driveOpened = 0;
  gState.lastResult = kStatusNoRawAccess;
  return kStatusNoRawAccess;
}

int32_t Open9xDrive(const char* driveSpec) {
  gState.bootBuffer = static_cast<uint8_t*>(std::calloc(1024, 1));
  gState.vwin32Handle = platform::OpenVwin32Device("\\\\.\\vwin32");
  // A medium that a file system or another program holds is never written under it.
  gState.lastResult = LockVolume(driveSpec);
  if (gState.lastResult == kDosAccessDenied) return RefuseMediumInUse();
  gState.driveOpened = 1;
  gState.lastResult = GetDeviceParams(0, gState.deviceBpb);

  const uint32_t imageSectors = TotalSectors(gState.geometry);
  // Diskettes have 512-byte sectors, and the boot buffer holds two of them.
  if (gState.geometry.bytesPerSector != 512) return kStatusImageTooLarge;
  if (imageSectors <= DeviceSectors()) return 0;

  uint8_t* work = static_cast<uint8_t*>(std::calloc(1024, 1));
  if (work == nullptr) return kStatusNoMemory;
  gState.lastResult = WipeBootSector(work);
  for (int pass = 0; pass < kRecountPasses; ++pass) {
    UnlockVolume(driveSpec);
    platform::Sleep(kRecountPauseMs);
    GetDeviceParams(1, gState.deviceBpb);
    gState.lastResult = GetDeviceParams(0, gState.deviceBpb);
    if (LockVolume(driveSpec) == kDosAccessDenied) {
      std::free(work);
      return RefuseMediumInUse();
    }
    if (DeviceSectors() >= imageSectors) break;
  }
  std::free(work);
  return DeviceSectors() >= imageSectors ? 0 : kStatusImageTooLarge;
}

void Release9xDrive() {
  std::free(gState.bootBuffer);
  gState.bootBuffer = nullptr;
  if (gState.vwin32Handle == nullptr) return;
  UnlockVolume(gState.targetDrive);
  if (IsDisketteDrive(gState.targetDrive) || gState.largeMedium) {
    if (gState.paramsChanged) {
      SetDeviceParams(kSetDefault, gState.deviceBpb, true);
      SetDeviceParams(kSetBoth, gState.deviceBpb, true);
      gState.paramsChanged = 0;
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
