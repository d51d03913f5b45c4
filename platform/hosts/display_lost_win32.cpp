// The end of the process when the window is gone from under it (Windows): ExitProcess; the other
// threads may be anywhere, so no destructors run.
#include "platform/hosts/display_lost_exit.h"

#include "platform/os/windows_api.h"

namespace platform {

void ExitForLostDisplay(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace platform
