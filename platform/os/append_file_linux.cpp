// Opening a file for appending. Uses: open with O_APPEND | O_CREAT (never O_TRUNC) and O_NONBLOCK
// (a pipe or device is refused, not waited on), fstat, fcntl, fdopen.
#include "platform/os/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::FILE* OpenForAppend(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  const int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  // A read-only mark is the user's word that the file must stay as it is, whoever runs this.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    close(fd);
    return nullptr;
  }
  // Non-blocking only so that a pipe without a reader could not hold the open; plain from here.
  fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  std::FILE* file = fdopen(fd, "ab");
  if (file == nullptr) close(fd);
  return file;
}

}  // namespace platform
