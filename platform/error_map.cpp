// Linux errno values turned into the program's error numbers, in one table.
#include "platform/error_map.h"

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
