// The end of the process when the window is gone from under it (Windows): ExitProcess, after the
// temporary output files are removed; the other threads may be anywhere, so no destructors run.
#include "platform/hosts/display_lost.h"

#include <atomic>

#include "platform/os/replacing_file.h"
#include "platform/os/windows_api.h"

namespace platform {
namespace {
std::atomic<DisplayLostStatus> gStatus{nullptr};
}

void SetDisplayLostStatus(DisplayLostStatus status) { gStatus = status; }

void DisplayLost() {
  ReplacingFile::RemovePending();
  const DisplayLostStatus status = gStatus.load();
  ExitProcess(static_cast<UINT>(status != nullptr ? status() : 1));
}

}  // namespace platform
