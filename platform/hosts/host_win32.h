// The window host on Windows: the dialogs built as in-memory dialog templates and run by the
// system's own dialog manager.
#pragma once

#include "platform/hosts/dialog_host.h"

namespace platform {

// The window of an open dialog (an HWND), for the system's own dialogs that need an owner (the
// common print dialog); null when the dialog is not shown by this host.
void* Win32WindowOf(DialogHandle dialog);

}  // namespace platform
