// A lost display (Linux). System calls used: _exit (the other threads may be anywhere: no
// destructors run).
#include "platform/hosts/display_lost.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/os/replacing_file.h"

namespace platform {

namespace {
std::atomic<DisplayLostStatus> gStatus{nullptr};
}

void SetDisplayLostStatus(DisplayLostStatus status) { gStatus = status; }

void DisplayLost() {
  ReplacingFile::RemovePending();
  const DisplayLostStatus status = gStatus.load();
  const int code = status != nullptr ? status() : 1;
  std::fprintf(stderr, "keld: the connection to the display was lost\n");
  _exit(code);
}

}  // namespace platform
