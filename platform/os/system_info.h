// The running system's family and version, as the entry asks for them.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kPlatformWin32Windows = 1;  // the 9x family
constexpr uint32_t kPlatformWin32Nt = 2;

struct OsVersionInfo {
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;
  uint32_t platformId = 0;
};

// Reports the NT family 5.1 unless KELD_SYSTEM says otherwise: "9x" reports 4.10 of the 9x
// family, "nt" (or nothing) 5.1 of the NT family, any other value a version the program refuses.
bool GetVersionEx(OsVersionInfo* info);

}  // namespace platform
