// The standard descriptors (Linux). System calls used: fcntl, open, dup2, fstat, stat, signal, isatty.
#include "platform/os/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {

void EnsureStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() returns the lowest free number, which is this one; without /dev, a directory opened
    // read-only still holds the number, and a write to it fails instead of landing anywhere.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) opened = open("/", O_RDONLY | O_DIRECTORY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

bool IsStandardOutput(const std::string& path) {
  struct stat named {}, out {};
  return stat(path.c_str(), &named) == 0 && fstat(1, &out) == 0 && named.st_dev == out.st_dev &&
         named.st_ino == out.st_ino;
}

bool StandardInputIsTerminal() { return isatty(0) == 1; }

bool StandardOutputIsTerminal() { return isatty(1) == 1; }

bool StandardErrorIsTerminal() { return isatty(2) == 1; }

int TakeStandardOutput(std::string* error) {
  const int image = fcntl(1, F_DUPFD_CLOEXEC, 3);
  if (image < 0 || dup2(2, 1) < 0) {
    *error = std::string("cannot take standard output: ") + std::strerror(errno);
    if (image >= 0) close(image);
    return -1;
  }
  return image;
}

void SendStandardOutputToError() { dup2(2, 1); }

}  // namespace platform
