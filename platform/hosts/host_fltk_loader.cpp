// The window host of the self-contained restorer: the loadable part "window-host", opened the
// first time a display is asked for. When it cannot be loaded (X11 or its fonts libraries are
// missing) one line on standard error says why, and the caller falls back to the console host.
#include <cstdio>
#include <string>

#include "platform/hosts/display_lost.h"
#include "platform/hosts/host_fltk.h"
#include "platform/hosts/host_fltk_part.h"
#include "platform/os/loadable_part.h"

namespace platform {

DialogHost* CreateFltkHost() {
  static const WindowHostServices services{&RunQueuedEvents, &DeliverCommand, &DialogUnitsToPixels, &DisplayLost};
  std::string why;
  void* host = OpenLoadablePart(kWindowHostPart, &services, &why);
  if (host == nullptr && !why.empty())
    std::fprintf(stderr, "keld: the window host cannot be loaded (%s); the console host runs instead\n",
                 why.c_str());
  return static_cast<DialogHost*>(host);
}

}  // namespace platform
