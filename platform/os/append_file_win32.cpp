// Opening a file for appending (Windows). Uses: CreateFileW with FILE_APPEND_DATA and OPEN_ALWAYS
// (never truncating), GetFileType, _open_osfhandle, _fdopen. A file with the read-only attribute is
// refused even where the system would let an administrator change it.
#include "platform/os/append_file.h"

#include <fcntl.h>
#include <io.h>

#include "platform/os/utf16.h"
#include "platform/os/windows_api.h"

namespace platform {

std::FILE* OpenForAppend(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  const std::wstring path = Utf16FromUtf8(name);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    return nullptr;
  }
  HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // A device or a pipe (CON, a named pipe) is no file to add to.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    ::CloseHandle(h);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_APPEND | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(h);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "ab");
  if (file == nullptr) _close(fd);
  return file;
}

}  // namespace platform
