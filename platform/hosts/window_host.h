// The system's window host, when the session has a screen to show it on.
#pragma once

#include "platform/hosts/dialog_host.h"

namespace platform {

// The window host, or null when no screen can be reached (the caller falls back to the console,
// silently). Called on the thread that will run the dialogs.
DialogHost* CreateWindowHost();

}  // namespace platform
