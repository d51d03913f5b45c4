// The system version the program reports about itself: the NT family unless KELD_SYSTEM says otherwise.
#include "platform/os/system_info.h"

#include <cstdlib>
#include <cstring>

namespace platform {

bool GetVersionEx(OsVersionInfo* info) {
  const char* chosen = std::getenv("KELD_SYSTEM");
  if (chosen == nullptr || *chosen == '\0' || std::strcmp(chosen, "nt") == 0) {
    *info = OsVersionInfo{5, 1, 2600, kPlatformWin32Nt};
  } else if (std::strcmp(chosen, "9x") == 0) {
    *info = OsVersionInfo{4, 10, 2222, kPlatformWin32Windows};
  } else {
    // A version the disk services were never written for, so that the refusal can be seen.
    *info = OsVersionInfo{6, 0, 6000, kPlatformWin32Nt};
  }
  return true;
}

}  // namespace platform
