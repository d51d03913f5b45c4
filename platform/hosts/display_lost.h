// The end of the process when the window host's display goes away under it (the X server ends,
// the connection breaks): nothing can be shown or pressed any more, and Xlib allows no return.
#pragma once

namespace platform {

// The exit status to end with then; set by the program's entry.
using DisplayLostStatus = int (*)();
void SetDisplayLostStatus(DisplayLostStatus status);
// Removes every temporary output file and ends the process with the status above (1 when none is
// set). Called by the window host from Xlib's I/O error handler.
[[noreturn]] void DisplayLost();

}  // namespace platform
