// Whole reads and writes on a C library descriptor (Windows): WriteFile and ReadFile on its handle,
// at an offset through OVERLAPPED, looping over short transfers.
#include "platform/os/whole_io.h"

#include <io.h>

#include <cerrno>

#include "platform/os/windows_api.h"

namespace platform {
namespace {

// Splits a 64-bit file offset into OVERLAPPED's low and high 32-bit halves: offset 0x100000010
// gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED At(uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Caps one request at 1 GiB because ReadFile and WriteFile take a 32-bit count; the callers' loops
// move the rest, so 3 GiB goes in three calls.
DWORD Chunk(size_t size) { return size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size); }

}  // namespace

bool WriteWhole(int fd, const uint8_t* data, size_t size, int64_t position, size_t* written) {
  if (written != nullptr) *written = 0;
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  size_t done = 0;
  while (done < size) {
    DWORD put = 0;
    // With a negative position this offset goes unused: the null OVERLAPPED below makes WriteFile
    // write at the handle's own file pointer.
    OVERLAPPED at = At(static_cast<uint64_t>(position) + done);
    if (!WriteFile(h, data + done, Chunk(size - done), &put, position < 0 ? nullptr : &at)) {
      const DWORD e = GetLastError();
      // Maps the Win32 error onto errno so that callers see the Linux build's values: a full disk
      // gives ENOSPC, a pipe whose reader closed (ERROR_NO_DATA) gives EPIPE, and anything else
      // gives EIO.
      errno = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL ? ENOSPC : e == ERROR_NO_DATA ? EPIPE : EIO;
      return false;
    }
    if (put == 0) {
      errno = ENOSPC;
      return false;
    }
    done += put;
    if (written != nullptr) *written = done;
  }
  return true;
}

int64_t ReadAt(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  size_t done = 0;
  while (done < length) {
    DWORD got = 0;
    OVERLAPPED at = At(offset + done);
    if (!ReadFile(h, buffer + done, Chunk(length - done), &got, &at)) {
      // Reading at or past the end of the file is the end, not a fault.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      errno = EIO;
      return -1;
    }
    // A successful read of zero bytes also ends the loop, so ReadAt returns fewer than length
    // bytes only at the end of the file.
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

// Any shorter count, such as a file that ends before length bytes, makes this false.
bool ReadWholeAt(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  return ReadAt(fd, buffer, length, offset) == static_cast<int64_t>(length);
}

int64_t ReadSome(int fd, uint8_t* buffer, size_t capacity) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  DWORD got = 0;
  if (!ReadFile(h, buffer, Chunk(capacity), &got, nullptr)) {
    const DWORD e = GetLastError();
    // A pipe whose writer has closed counts as the end of the input and returns 0, as read does at
    // the end of a file.
    if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0;
    errno = EIO;
    return -1;
  }
  return got;
}

}  // namespace platform
