// How each system ends the process once the display is lost (display_lost_linux.cpp,
// display_lost_win32.cpp): at once, without destructors, since the other threads may be anywhere.
#pragma once

namespace platform {

[[noreturn]] void ExitForLostDisplay(int status);

}  // namespace platform
