// The C library's unistd.h with the positioned transfers and fsync that Win32's C library lacks,
// carried out by posix_calls_win32.cpp on the descriptor's handle.
#pragma once
#pragma GCC system_header  // #include_next, a GCC extension, is the point of this file
#include_next <unistd.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif
ssize_t pread(int fd, void* buffer, size_t count, off_t offset);
ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset);
int fsync(int fd);
#ifdef __cplusplus
}
#endif
