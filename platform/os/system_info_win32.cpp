// The system version on Windows. A 64-bit program runs only on the NT family, whose disk services
// (CreateFile on the raw volume, DeviceIoControl) it uses; it reports the NT level those services
// were written for, 5.1, since the program's check knows no later numbers and every later NT
// system serves the same requests. KELD_SYSTEM, the Linux build's choice of an emulated family,
// does not apply: the 9x family needs a 32-bit program.
#include "platform/os/system_info.h"

namespace platform {

bool GetVersionEx(OsVersionInfo* info) {
  *info = OsVersionInfo{5, 1, 2600, kPlatformWin32Nt};
  return true;
}

}  // namespace platform
