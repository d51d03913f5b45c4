// The window host: the dialogs as FLTK windows on an X display.
#pragma once

#include "platform/hosts/dialog_host.h"

class Fl_Widget;
class Fl_Window;

namespace platform {

// Opens the display named by DISPLAY and returns the host, or null when no display can be opened
// (nothing is reported then: the caller falls back to the console). Call it on the thread that
// will run the dialogs; FLTK is used from that thread only.
DialogHost* CreateFltkHost();

// For tests that drive the windows through their widgets (on the dialog thread).
Fl_Window* FltkWindowOf(Dialog& dialog);
Fl_Widget* FltkControlOf(Dialog& dialog, int id);
// The topmost dialog this host shows, or null.
Dialog* FltkTopDialog();

}  // namespace platform
