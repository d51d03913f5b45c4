// Every pause and time limit of the restorer, with the reason for its length. Pauses go through the
// replaceable clock (platform::Sleep), so tests pass them at once; limits on semaphore waits keep
// the real clock, since another thread ends them.
#pragma once

#include <cstdint>

namespace keld {

// The restore job's first step, before it opens its own file: the entry reaches its wait for the
// message table meanwhile, and a program started from the desktop lets the desktop settle first.
constexpr uint32_t kJobStartPauseMs = 1200;
// How long the entry waits for the message table before it looks again whether the job has ended
// without one; a slow medium may take longer, and the entry then waits in steps.
constexpr uint32_t kMessageTableWaitMs = 10000;
constexpr uint32_t kMessageTableWaitStepMs = 1000;
// How long the parser waits for the dialog to finish its initialisation ("DialogInit"): a dialog
// that never comes must not keep the run from failing visibly.
constexpr uint32_t kDialogInitWaitMs = 10000;
// After the dialog's initialisation, before the first texts are appended: the window manager maps
// the new dialog meanwhile, and lines that come earlier are appended before it is drawn.
constexpr uint32_t kAfterDialogInitPauseMs = 500;
// A diskette formatted anew is released and opened again; the drive needs this long before the
// system reads the new format from it.
constexpr uint32_t kFormatSettleMs = 1000;
// /T names the seconds the closing message stays before /Q presses Quit; the pause is taken in
// milliseconds.
constexpr uint32_t kMillisecondsPerSecond = 1000;

}  // namespace keld
