// The 9x family's disk services as one table: the boot sector work before the first track, the
// track transfers through the BIOS or DOS, and the image's layout given to the driver when format
// while copying begins.
#include <cstring>

#include "core/restore_state.h"
#include "core/status_codes.h"
#include "disk/win9x/win9x_disk_services.h"

namespace keld {
namespace win9x {
namespace {

constexpr uint32_t kBootSectors = 2;
constexpr uint32_t kBootBytes = 1024;

// Sectors of the current image track, `index` counted from 0, through the path in use.
int32_t Transfer(bool write, uint8_t* buffer, uint16_t head, uint16_t cylinder, uint16_t index, uint16_t count) {
  if (gState.drive.useDosSectorIo) {
    return write ? AbsWrite(DosDriveNumber(), buffer, head, cylinder, index, count, gState.drive.diskIoPacket)
                 : AbsRead(DosDriveNumber(), buffer, head, cylinder, index, count, gState.drive.diskIoPacket);
  }
  return BiosDisk(write ? kBiosWrite : kBiosRead, buffer, BiosDriveNumber(), head, cylinder,
                  static_cast<uint8_t>(index + 1), static_cast<uint8_t>(count));
}

// A write counts only when the medium gives back what was written, where the image has it: a
// diskette that took the bytes but holds something else must not be reported as good. The
// read-back goes through DOS absolute sectors, numbered in the image's own layout, so that a BIOS
// write that landed in another track layout (the medium's, when it differs from the image's) reads
// back as something else instead of being found where it was put.
int32_t WriteVerified(uint8_t* buffer, uint16_t head, uint16_t cylinder, uint16_t index, uint16_t count) {
  if (const int32_t written = Transfer(true, buffer, head, cylinder, index, count)) return written;
  const uint32_t bytes = uint32_t{count} * gState.parser.geometry.bytesPerSector;
  if (gState.parser.verifyBuffer == nullptr || bytes > gState.parser.trackBytes) return kStatusWriteFault;
  if (const int32_t read = AbsRead(DosDriveNumber(), gState.parser.verifyBuffer, head, cylinder, index, count,
                                   gState.drive.diskIoPacket))
    return read;
  return std::memcmp(gState.parser.verifyBuffer, buffer, bytes) == 0 ? 0 : kStatusWriteFault;
}

// The two sectors of bootBuffer to the start of cylinder 0, head 0 (on a one-sector track the
// second goes to head 1). An image of one sector has no second one to stand in for: only the first
// goes, so that nothing lies on the medium past the image but what was there.
void WriteBootSectors() {
  const uint8_t count = TotalSectors(gState.parser.geometry) < kBootSectors ? 1 : kBootSectors;
  if (!gState.drive.useDosSectorIo) {
    BiosDisk(kBiosWrite, gState.drive.bootBuffer, BiosDriveNumber(), 0, 0, 1, count);
  } else if (gState.parser.geometry.sectorsPerTrack > 1 || count == 1) {
    AbsWrite(DosDriveNumber(), gState.drive.bootBuffer, 0, 0, 0, count, gState.drive.diskIoPacket);
  } else {
    AbsWrite(DosDriveNumber(), gState.drive.bootBuffer, 0, 0, 0, 1, gState.drive.diskIoPacket);
    AbsWrite(DosDriveNumber(), gState.drive.bootBuffer + 512, 1, 0, 0, 1, gState.drive.diskIoPacket);
  }
}

int32_t PrepareMedium() {
  if (gState.drive.bootBuffer == nullptr) return kStatusNoMemory;
  uint8_t access[2] = {0, 0xFF};
  DosIoctlRecord(DosDriveNumber(), kIoctlSetAccessFlag, access, sizeof access);
  GetDeviceParams(0, gState.drive.deviceBpb);
  std::memcpy(gState.drive.savedDeviceParams, gState.drive.deviceParams, kDeviceParamsBytes);

  // The diskette's own boot sector tells whether it already has the image's format.
  if (!gState.drive.useDosSectorIo) {
    if (BiosDisk(kBiosRead, gState.drive.bootBuffer, BiosDriveNumber(), 0, 0, 1, 1) == 1) {
      gState.drive.useDosSectorIo = AbsRead(DosDriveNumber(), gState.drive.bootBuffer, 0, 0, 0, 1, gState.drive.diskIoPacket) == 0;
    }
  } else {
    AbsRead(DosDriveNumber(), gState.drive.bootBuffer, 0, 0, 0, 1, gState.drive.diskIoPacket);
  }
  if (CheckBootSector() != gState.parser.geometry.totalSectors16) gState.drive.forceFormat = 1;
  if (gState.drive.largeMedium) gState.drive.forceFormat = 0;

  BuildBootSector();
  if (gState.drive.largeMedium && LockVolume(gState.options.targetDrive) == kDosAccessDenied) return RefuseMediumInUse();
  WriteBootSectors();
  UnlockVolume(gState.options.targetDrive);
  if (LockVolume(gState.options.targetDrive) == kDosAccessDenied) return RefuseMediumInUse();
  return 0;
}

int32_t ReadFirstTrack() {
  return Transfer(false, gState.parser.verifyBuffer, 0, 0, 0, gState.parser.geometry.sectorsPerTrack);
}

int32_t WriteCurrentTrack() {
  const Geometry& g = gState.parser.geometry;
  const uint16_t cylinder = gState.parser.currentCylinder, head = gState.parser.currentHead;
  const uint16_t sectors = gState.drive.sectorsThisTrack;
  const bool lastTrack = g.sectorsPerTrack >= gState.drive.sectorsUnwritten;

  if (cylinder == 0 && head == 0 && g.sectorsPerTrack > 1 && sectors >= kBootSectors) {
    // The neutral boot sector stands until the whole image is on the diskette; the image's own
    // first two sectors are kept and written last.
    BuildBootSector();
    WriteBootSectors();
    std::memcpy(gState.drive.bootBuffer, gState.parser.trackBuffer, kBootBytes);
    int32_t result = 0;
    if (sectors > kBootSectors)
      result = WriteVerified(gState.parser.trackBuffer + kBootBytes, 0, 0, kBootSectors, static_cast<uint16_t>(sectors - kBootSectors));
    // An image of one track ends here: its own boot sector goes on at once.
    if (result == 0 && lastTrack) result = WriteVerified(gState.drive.bootBuffer, 0, 0, 0, kBootSectors);
    return result;
  }

  int32_t result = WriteVerified(gState.parser.trackBuffer, head, cylinder, 0, sectors);
  // The image's own first sectors, kept from the first track; an image of one sector has just
  // written its only one, and the buffer holds the neutral boot sector still.
  const bool firstTrack = cylinder == 0 && head == 0;
  if (result == 0 && lastTrack && g.sectorsPerTrack > 1 && !firstTrack)
    result = WriteVerified(gState.drive.bootBuffer, 0, 0, 0, kBootSectors);
  if (result == 0 && !firstTrack && head + 1 == g.heads && cylinder + 1 == gState.parser.cylinderCount && gState.drive.largeMedium &&
      g.sectorsPerTrack > 1) {
    result = WriteVerified(gState.drive.bootBuffer, 0, 0, 0, kBootSectors);
  }
  return result;
}

void FormatWhileCopyingBegins() { SetDeviceParams(kSetMedium, gState.payload.bootParameters, false); }

}  // namespace

const DiskServices kDiskServices = {
    Open9xDrive, Release9xDrive, PrepareMedium, ReadFirstTrack,
    FormatTrack, WriteCurrentTrack, FormatWhileCopyingBegins,
};

}  // namespace win9x
}  // namespace keld
