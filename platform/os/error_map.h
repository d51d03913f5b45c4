// Error numbers of the platform layer: the system's numbering, kept per thread like the last error
// of the system the program was written for, with the raw Linux errno behind it for messages.
#pragma once

#include <cstdint>

namespace platform {

enum ErrorNumber : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorWriteProtect = 19,
  kErrorNotReady = 21,
  kErrorCrc = 23,
  kErrorBadLength = 24,
  kErrorSectorNotFound = 27,
  kErrorWriteFault = 29,
  kErrorReadFault = 30,
  kErrorGenFailure = 31,
  kErrorSharingViolation = 32,
  kErrorHandleDiskFull = 39,  // the file system that holds a virtual floppy is full
  kErrorNotSupported = 50,
  kErrorInvalidParameter = 87,
  kErrorNotLocked = 158,
  kErrorMediaChanged = 1110,
  kErrorIoDevice = 1117,
  kErrorUnrecognizedMedia = 1785,
};

// The error number for a Linux errno. The one place where the kernel's errors become ours.
uint32_t ErrorFromErrno(int err);

// What DOS (int 21h, an error number in AX) and the BIOS (int 13h, a status in AH) report for one
// of our error numbers, for the emulated VWIN32 device. `write` tells a failed write from a read.
uint16_t DosErrorFrom(uint32_t error, bool write);
uint8_t BiosStatusFrom(uint32_t error);

// BIOS disk statuses.
constexpr uint8_t kBiosBadCommand = 0x01;  // also: a drive the BIOS does not serve
constexpr uint8_t kBiosWriteProtected = 0x03;
constexpr uint8_t kBiosSectorNotFound = 0x04;
constexpr uint8_t kBiosCrcError = 0x10;
constexpr uint8_t kBiosControllerFailure = 0x20;
constexpr uint8_t kBiosTimeOut = 0x80;  // no diskette in the drive
constexpr uint8_t kBiosDriveNotReady = 0xAA;

void SetLastError(uint32_t error);
// Sets the last error from errno `err` and keeps `err` for GetLastErrno.
void SetLastErrorFromErrno(int err);
uint32_t GetLastError();
// The errno behind the last error, 0 when it did not come from one.
int GetLastErrno();

}  // namespace platform
