// The window host on Linux: FLTK on the X display that DISPLAY names.
#include <cstdlib>

#include "platform/hosts/host_fltk.h"
#include "platform/hosts/window_host.h"

namespace platform {

DialogHost* CreateWindowHost() {
  const char* display = std::getenv("DISPLAY");
  // Without DISPLAY no display is asked for at all, so a headless run stays free of X messages;
  // KELD_UI=gui then falls back like an unset KELD_UI.
  if (display == nullptr || *display == '\0') return nullptr;
  return CreateFltkHost();
}

}  // namespace platform
