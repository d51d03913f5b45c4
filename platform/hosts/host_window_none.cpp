// The window host left out of the build (KELD_WINDOW_HOST=OFF): there is none, so the host factory
// always settles on the console.
#include "platform/hosts/host_fltk.h"

namespace platform {

DialogHost* CreateFltkHost() { return nullptr; }

}  // namespace platform
