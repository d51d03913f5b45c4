// The program's own file (Linux): /proc/self/exe names it. System calls used: stat, open, readlink, realpath.
#include "platform/os/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string OwnFilePath() {
  // realpath, not the link's text: a file deleted while it runs reads "... (deleted)" there.
  char resolved[PATH_MAX];
  if (realpath("/proc/self/exe", resolved) == nullptr) return {};
  return resolved;
}

bool IsOwnFile(const std::string& path) {
  struct stat named {}, own {};
  return stat(path.c_str(), &named) == 0 && stat("/proc/self/exe", &own) == 0 && named.st_dev == own.st_dev &&
         named.st_ino == own.st_ino;
}

std::string OwnFileProblem(const std::string& path) {
  struct stat st {};
  if (stat("/proc/self", &st) != 0) return "/proc is not mounted";
  if (path.empty()) {
    char link[16];
    if (readlink("/proc/self/exe", link, sizeof link) < 0) return std::strerror(errno);
    return "it was deleted or moved while the program ran";
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return {};
}

}  // namespace platform
