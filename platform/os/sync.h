// Named semaphores, the worker thread, sleep and beep: what the system's threads hand over with.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr int kWaitObject0 = 0;
constexpr int kWaitTimeout = 258;

// A counting semaphore with a maximum. Semaphores of one name are one object within the process.
class Semaphore;

// Creates the named semaphore, or opens it when one of that name is still open.
Semaphore* CreateSemaphore(int initialCount, int maximumCount, const char* name);
// Adds to the count; false (and no change) when the count would pass the maximum.
bool ReleaseSemaphore(Semaphore* semaphore, int releaseCount);
// kWaitObject0 when a count was taken, kWaitTimeout when the time ran out. kInfinite waits without limit.
int WaitForSingleObject(Semaphore* semaphore, uint32_t milliseconds);
// Drops this handle; the object goes when its last handle does.
void CloseHandle(Semaphore* semaphore);

// Starts `start` on a new thread with the given stack size (raised where the platform or a
// sanitizer needs more). The thread is detached: it ends with its routine and the process does
// not wait for it.
bool StartThread(void (*start)(), uint32_t stackBytes);

// Threads started by StartThread and not yet finished, waiting or not.
int LiveWorkerThreads();

// The program's fixed pauses (the job's start, the wait after the dialog, the settling of a newly
// formatted volume) take their time from this clock. Tests put in one of their own so that the
// pauses cost no real time; waits on semaphores keep the real clock, since another thread ends them.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual void Sleep(uint32_t milliseconds) = 0;
};
// Null puts the real clock back.
void SetClockForTesting(Clock* clock);

void Sleep(uint32_t milliseconds);
// The end-of-run beep: the terminal bell when standard error is a terminal, nothing elsewhere.
void Beep(uint32_t frequency, uint32_t milliseconds);

}  // namespace platform
