// The program's own file (Windows): GetModuleFileNameW names it; two names are one file when their
// volume serial numbers and file indexes agree (GetFileInformationByHandle).
#include "platform/os/own_file.h"

#include "platform/os/system_error_text.h"
#include "platform/os/utf16.h"
#include "platform/os/windows_api.h"

namespace platform {
namespace {

// Opens with no data access and shares reading, writing and deletion, so a file another process
// holds open still yields its identity; backup semantics also lets a directory be opened.
bool Identify(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, info) != 0;
  ::CloseHandle(h);
  return ok;
}

std::wstring ModulePath() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // GetModuleFileNameW returns the whole buffer size when the name was cut short, so n == 32768
  // leaves an empty path rather than a truncated one.
  path.resize(n < path.size() ? n : 0);
  return path;
}

}  // namespace

std::string OwnFilePath() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n < path.size() ? n : 0);
  return Utf8FromUtf16(path);
}

bool IsOwnFile(const std::string& path) {
  BY_HANDLE_FILE_INFORMATION named{}, own{};
  // Two names are one file when the volume serial number and both halves of the file index agree;
  // a name that cannot be opened gives false.
  return Identify(Utf16FromUtf8(path), &named) && Identify(ModulePath(), &own) &&
         named.dwVolumeSerialNumber == own.dwVolumeSerialNumber && named.nFileIndexHigh == own.nFileIndexHigh &&
         named.nFileIndexLow == own.nFileIndexLow;
}

std::string OwnFileProblem(const std::string& path) {
  if (path.empty()) return "the system does not name the program's own file";
  // Opening for reading reports the system's own reason text; success yields an empty string.
  HANDLE h = CreateFileW(Utf16FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SystemErrorText(GetLastError());
  ::CloseHandle(h);
  return {};
}

}  // namespace platform
