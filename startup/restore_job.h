// The restore job: one restore, from the payload's first byte to the closing message.
#pragma once

namespace keld {

// The worker thread's start routine.
void RestoreJob();

// Stack of the worker thread.
constexpr unsigned kWorkerStackBytes = 0x6000;

}  // namespace keld
