// The dialog's part of the shared record: the window, the progress band, the line buffer of the
// message list and the three semaphores that hand the run between the threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {
struct Dialog;
class Semaphore;
}  // namespace platform

namespace keld {

constexpr size_t kMessageBufferBytes = 32765;

// The semaphores are each created with count 0 and maximum 1:
//   "DialogSemaphore"  created by the entry before it starts the worker; released by the parser once
//                      the message table is whole, or by the restore job when it ends before that;
//                      the entry waits on it (10 s, then in steps of 1 s) before it creates the dialog.
//   "DialogInit"       created by the parser after the message table; released by the dialog at the
//                      end of its initialisation; the parser waits at most 10 s on it.
//   "ThreadSem"        created by the restore job before it opens its own file; released by the
//                      dialog when OK or Test only is accepted; the parser waits on it without limit.
// None is closed during the run: a release that comes late still finds its semaphore.
struct DialogRecord {
  std::atomic<platform::Dialog*> dialogWindow{nullptr};  // the main dialog, when it has its window
  // Written by the progress band.
  std::atomic<uint16_t> progressPercent{0};
  std::atomic<char> progressColour{'W'};
  // Allocated and freed by the entry; whoever formats a line for the message list writes it, one
  // thread at a time.
  char* messageBuffer = nullptr;

  platform::Semaphore* dialogSemaphore = nullptr;
  platform::Semaphore* dialogInit = nullptr;
  platform::Semaphore* threadSem = nullptr;
};

}  // namespace keld
