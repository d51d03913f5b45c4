// Whole reads and writes on a C library descriptor (Windows): WriteFile and ReadFile on its handle,
// at an offset through OVERLAPPED, looping over short transfers.
#include "platform/os/whole_io.h"

#include <io.h>

#include <cerrno>

#include "platform/os/windows_api.h"

namespace platform {
namespace {

OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

DWORD Chunk(size_t size) { return size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size); }

}  // namespace

bool WriteWhole(int fd, const uint8_t* data, size_t size, int64_t position) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  while (size > 0) {
    DWORD put = 0;
    OVERLAPPED at = At(static_cast<uint64_t>(position));
    if (!WriteFile(h, data, Chunk(size), &put, position < 0 ? nullptr : &at)) {
      const DWORD e = GetLastError();
      errno = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL ? ENOSPC : e == ERROR_NO_DATA ? EPIPE : EIO;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    data += put;
    size -= put;
    if (position >= 0) position += put;
  }
  return true;
}

bool ReadWholeAt(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return false;
  size_t done = 0;
  while (done < length) {
    DWORD got = 0;
    OVERLAPPED at = At(offset + done);
    if (!ReadFile(h, buffer + done, Chunk(length - done), &got, &at) || got == 0) return false;
    done += got;
  }
  return true;
}

}  // namespace platform
