// Linux errno values turned into the program's error numbers, and those into the DOS errors and
// BIOS statuses of the emulated VWIN32 device: every mapping of errors in one place.
#include "platform/os/error_map.h"

#include <cerrno>

namespace platform {
namespace {

thread_local uint32_t tLastError = kErrorSuccess;
thread_local int tLastErrno = 0;

}  // namespace

uint32_t ErrorFromErrno(int err) {
  switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    // A device that another holder has claimed (mounted, or opened exclusively) refuses the lock
    // the way a volume in use does: with access denied.
    case EACCES: case EPERM: case EBUSY: case EWOULDBLOCK: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EROFS: return kErrorWriteProtect;
    case ENXIO: case ENODEV: case ENOMEDIUM: return kErrorNotReady;
    case EMEDIUMTYPE: return kErrorUnrecognizedMedia;
    case EIO: return kErrorIoDevice;
    case ENOSPC: case EFBIG: return kErrorSectorNotFound;
    case EINVAL: case ENOTTY: return kErrorInvalidParameter;
    case EOPNOTSUPP: return kErrorNotSupported;
    default: return kErrorGenFailure;
  }
}

uint16_t DosErrorFrom(uint32_t error, bool write) {
  switch (error) {
    case kErrorSuccess: return 0;
    case kErrorInvalidFunction: return 1;
    // DOS has the same number for it; 1 would end a run as if the user had stopped it.
    case kErrorNotSupported: return 50;
    case kErrorAccessDenied: case kErrorSharingViolation: return 5;
    case kErrorFileNotFound: return 15;  // no drive behind the number
    case kErrorWriteProtect: return 19;
    case kErrorNotReady: case kErrorMediaChanged: return 21;
    case kErrorCrc: return 23;
    case kErrorUnrecognizedMedia: return 26;  // unknown media type
    case kErrorSectorNotFound: case kErrorBadLength: return 27;
    case kErrorHandleDiskFull: return 39;  // insufficient disk space
    case kErrorWriteFault: case kErrorReadFault: case kErrorIoDevice: return write ? 29 : 30;
    case kErrorInvalidParameter: return 87;
    default: return 31;  // general failure
  }
}

uint8_t BiosStatusFrom(uint32_t error) {
  switch (error) {
    case kErrorSuccess: return 0;
    case kErrorInvalidFunction: case kErrorNotSupported: case kErrorInvalidParameter:
    case kErrorFileNotFound: return kBiosBadCommand;
    case kErrorWriteProtect: return kBiosWriteProtected;
    case kErrorNotReady: case kErrorMediaChanged: return kBiosTimeOut;
    case kErrorSectorNotFound: case kErrorUnrecognizedMedia: case kErrorBadLength:
      return kBiosSectorNotFound;
    case kErrorCrc: return kBiosCrcError;
    case kErrorAccessDenied: case kErrorSharingViolation: return kBiosDriveNotReady;
    default: return kBiosControllerFailure;
  }
}

void SetLastError(uint32_t error) {
  tLastError = error;
  tLastErrno = 0;
}

void SetLastErrorFromErrno(int err) {
  tLastError = ErrorFromErrno(err);
  tLastErrno = err;
}

uint32_t GetLastError() { return tLastError; }
int GetLastErrno() { return tLastErrno; }

}  // namespace platform
