// A lost display, the same on every system up to the call that ends the process.
#include "platform/hosts/display_lost.h"

#include <atomic>

#include "platform/hosts/display_lost_exit.h"
#include "platform/os/replacing_file.h"

namespace platform {

namespace {
std::atomic<DisplayLostStatus> gStatus{nullptr};
}

void SetDisplayLostStatus(DisplayLostStatus status) { gStatus = status; }

void DisplayLost() {
  ReplacingFile::RemovePending();
  const DisplayLostStatus status = gStatus.load();
  ExitForLostDisplay(status != nullptr ? status() : 1);
}

}  // namespace platform
