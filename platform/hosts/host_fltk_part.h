// The window host as a loadable part: the calls it makes back into the program, as one table.
#pragma once

#include "platform/hosts/dialog_host.h"

namespace platform {

// The part named "window-host" returns a DialogHost* from its entry point (null when no display
// can be opened, with no reason: the console then runs silently, as without a display). A new call
// from the window host into the program is added here and in both files that fill and read this
// table (host_fltk_loader.cpp, host_fltk_part.cpp); the part's link fails until it is.
struct WindowHostServices {
  void (*runQueuedEvents)();
  void (*deliverCommand)(Dialog& dialog, int id);
  Rect (*dialogUnitsToPixels)(int x, int y, int cx, int cy, int baseUnitX, int baseUnitY);
  void (*displayLost)();
};

inline constexpr char kWindowHostPart[] = "window-host";

}  // namespace platform
