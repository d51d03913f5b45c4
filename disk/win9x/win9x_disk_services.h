// The disk services of the 9x family: DOS block-device IOCTL, BIOS disk and DOS absolute-sector
// requests sent as register images through the VWIN32 device, the boot sectors of the track writer,
// and the family's way of opening and releasing the drive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disk/disk_services.h"
#include "platform/vwin32/vwin32.h"

namespace keld {
namespace win9x {

// Minor codes of int 21h 440Dh, category 08h.
constexpr uint8_t kIoctlSetParams = 0x40;
constexpr uint8_t kIoctlFormatTrack = 0x42;
constexpr uint8_t kIoctlSetAccessFlag = 0x47;
constexpr uint8_t kIoctlEject = 0x49;
constexpr uint8_t kIoctlLockLogical = 0x4A;
constexpr uint8_t kIoctlLockPhysical = 0x4B;
constexpr uint8_t kIoctlGetParams = 0x60;
constexpr uint8_t kIoctlUnlockLogical = 0x6A;
constexpr uint8_t kIoctlUnlockPhysical = 0x6B;

// BIOS functions.
constexpr uint8_t kBiosRead = 2;
constexpr uint8_t kBiosWrite = 3;

// SetDeviceParams modes: 0 medium then default parameters, 1 default only, 2 medium only.
constexpr int kSetBoth = 0;
constexpr int kSetDefault = 1;
constexpr int kSetMedium = 2;

// DOS error of a lock that something else holding the medium refuses.
constexpr int32_t kDosAccessDenied = 5;

// Status of a request whose DeviceIoControl failed (DosIoctl, BiosDisk), and of a read that left
// the buffer as it was (AbsRead).
constexpr int32_t kStatusRequestFailed = 65535;
constexpr int32_t kStatusNothingRead = 16384;

// One request through the device: false when DeviceIoControl failed (or the device is not open).
bool SendRequest(uint32_t service, platform::DiocRegisters* registers);

// `parameter` is a 32-bit address from the address table, or a permission value (4Ah, 4Bh), or 0.
int32_t DosIoctl(uint32_t driveNumber, uint8_t minor, uint32_t parameter);
// DosIoctl with a record: the record mapped for the request and taken back afterwards.
int32_t DosIoctlRecord(uint32_t driveNumber, uint8_t minor, void* record, uint32_t recordBytes);
// A: and B:, the drives the DOS and BIOS requests address by their physical unit.
bool IsDisketteDrive(const char* driveSpec);
int32_t LockVolume(const char* driveSpec);
int32_t UnlockVolume(const char* driveSpec);
int32_t GetDeviceParams(uint8_t specialFunction, uint8_t bpb[25]);
int32_t SetDeviceParams(int mode, const uint8_t bpb[25], bool restore);
// The 9x form of formatting a track of targetDrive; the DOS status.
int32_t FormatTrack(uint16_t head, uint16_t cylinder);
int32_t BiosDisk(uint8_t function, uint8_t* buffer, uint8_t drive, uint16_t head, uint16_t cylinder,
                 uint8_t sector, uint8_t count);
int32_t AbsRead(uint8_t drive, uint8_t* buffer, uint16_t head, uint16_t cylinder, uint16_t sectorIndex,
                uint16_t count, uint8_t packet[10]);
int32_t AbsWrite(uint8_t drive, uint8_t* buffer, uint16_t head, uint16_t cylinder, uint16_t sectorIndex,
                 uint16_t count, uint8_t packet[10]);
// The first sector of the image's geometry at (cylinder, head, index): 32 bits wide.
uint32_t StartSector(uint16_t head, uint16_t cylinder, uint16_t sectorIndex);

// The boot buffer: the boot sector and the first sector of the FAT behind it.
constexpr size_t kBootBufferBytes = 1024;
// The neutral boot sector and the start of an empty FAT, into bootBuffer.
void BuildBootSector();
// The sector count of the boot sector in bootBuffer, 0 when it is not usable.
uint32_t CheckBootSector();

// Drive numbers of targetDrive: 1-based (A: = 1) for DOS requests, 0-based for the BIOS.
uint8_t DosDriveNumber();
uint8_t BiosDriveNumber();

DriveOpening Open9xDrive(const char* driveSpec);
// A medium that something else holds: message 88, the device closed and the drive let go; 2002.
int32_t RefuseMediumInUse();
void Release9xDrive();

extern const DiskServices kDiskServices;

}  // namespace win9x
}  // namespace keld
