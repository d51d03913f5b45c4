// The few POSIX calls that the shared media backends (the virtual floppy) make and Win32's C
// library lacks, on the descriptor's own handle: ReadFile and WriteFile at an offset, LockFileEx,
// FlushFileBuffers. Their failures become the errno values the backends already read.
#include <errno.h>
#include <stdint.h>
#include <io.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/os/windows_api.h"

namespace {

// _get_osfhandle gives INVALID_HANDLE_VALUE for a descriptor that is not open, which each call
// below turns into EBADF.
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_HANDLE_DISK_FULL: case ERROR_DISK_FULL: return ENOSPC;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_LOCK_VIOLATION: case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    // Any error not listed becomes EIO, a plain input/output failure.
    default: return EIO;
  }
}

OVERLAPPED At(off_t offset) {
  OVERLAPPED at{};
  // Splits the 64-bit offset into the two DWORD halves OVERLAPPED takes: an offset of 0x100000010
  // gives Offset 0x10 and OffsetHigh 1.
  at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  return at;
}

// One transfer is at most what a DWORD counts; callers loop over short transfers.
DWORD Chunk(size_t count) { return count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count); }

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at = At(offset);
  DWORD got = 0;
  if (!ReadFile(h, buffer, Chunk(count), &got, &at)) {
    // Reading at or past the end of the file fails with ERROR_HANDLE_EOF; pread reports that as 0
    // bytes read.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = ErrnoFromWin32(GetLastError());
    return -1;
  }
  // May be fewer bytes than asked, at most 0x40000000 per call through Chunk.
  return static_cast<ssize_t>(got);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at = At(offset);
  DWORD put = 0;
  if (!WriteFile(h, buffer, Chunk(count), &put, &at)) {
    errno = ErrnoFromWin32(GetLastError());
    return -1;
  }
  return static_cast<ssize_t>(put);
}

extern "C" int fsync(int fd) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE || !FlushFileBuffers(h)) {
    // EBADF for a descriptor with no handle; otherwise the flush's own failure, mapped.
    errno = h == INVALID_HANDLE_VALUE ? EBADF : ErrnoFromWin32(GetLastError());
    return -1;
  }
  return 0;
}

extern "C" int flock(int fd, int operation) {
  HANDLE h = HandleOf(fd);
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED whole{};
  if ((operation & LOCK_UN) != 0) {
    // Unlocks the whole range, offset 0 and length MAXDWORD in both halves, the same range
    // LockFileEx takes below.
    if (!UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &whole)) {
      errno = ErrnoFromWin32(GetLastError());
      return -1;
    }
    return 0;
  }
  // LOCK_SH sets no flag: LockFileEx without LOCKFILE_EXCLUSIVE_LOCK takes a shared lock.
  DWORD flags = 0;
  if ((operation & LOCK_EX) != 0) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if ((operation & LOCK_NB) != 0) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  if (!LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    // With LOCK_NB, a lock held elsewhere fails at once; both of these codes become EWOULDBLOCK,
    // the code flock gives for a lock it could not take.
    errno = GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING ? EWOULDBLOCK
                                                                                        : ErrnoFromWin32(GetLastError());
    return -1;
  }
  return 0;
}
