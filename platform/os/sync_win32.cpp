// Named semaphores, worker threads, sleep and beep on Win32.
//
// Uses: CreateSemaphoreW, ReleaseSemaphore, WaitForSingleObject, CloseHandle, CreateThread with a
// stack reservation, Sleep, Beep, MessageBeep. The semaphores are the system's own but unnamed to
// the system: their names are kept in this process's table, so that two self-restoring files run
// side by side never hand their controls over to each other (a system-wide "ThreadSem" would).
#include "platform/os/sync.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "platform/os/windows_api.h"

namespace platform {

namespace {

struct SemaphoreObject {
  HANDLE handle = nullptr;
  std::mutex mutex;        // orders a release against a worker that is about to wait
  int handles = 0;
  int countedWaiters = 0;  // worker threads blocked here without time limit
  std::string name;
};

std::mutex registryMutex;
std::map<std::string, SemaphoreObject*>& Registry() {
  static auto* registry = new std::map<std::string, SemaphoreObject*>();
  return *registry;
}

std::atomic<int> busyWorkers{0};
std::atomic<int> liveWorkers{0};
std::atomic<void (*)()> activityListener{nullptr};
thread_local bool isWorkerThread = false;

void NotifyActivity() {
  if (auto* listener = activityListener.load()) listener();
}

DWORD WINAPI ThreadMain(LPVOID arg) {
  auto start = reinterpret_cast<void (*)()>(arg);
  isWorkerThread = true;
  start();
  liveWorkers.fetch_sub(1);
  busyWorkers.fetch_sub(1);
  NotifyActivity();
  return 0;
}

// What the libraries under the platform ask of a thread's stack, as on Linux.
constexpr uint32_t kLibraryStackBytes = 256u << 10;

}  // namespace

class Semaphore {
 public:
  explicit Semaphore(SemaphoreObject* object) : object_(object) {}
  SemaphoreObject* object_;
};

Semaphore* CreateSemaphore(int initialCount, int maximumCount, const char* name) {
  std::lock_guard<std::mutex> lock(registryMutex);
  SemaphoreObject* object = nullptr;
  if (name != nullptr) {
    auto it = Registry().find(name);
    if (it != Registry().end()) object = it->second;
  }
  if (object == nullptr) {
    HANDLE handle = CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr);
    if (handle == nullptr) return nullptr;
    object = new SemaphoreObject();
    object->handle = handle;
    if (name != nullptr) {
      object->name = name;
      Registry()[name] = object;
    }
  }
  ++object->handles;
  return new Semaphore(object);
}

bool ReleaseSemaphore(Semaphore* semaphore, int releaseCount) {
  if (semaphore == nullptr || releaseCount <= 0) return false;
  SemaphoreObject* object = semaphore->object_;
  std::lock_guard<std::mutex> lock(object->mutex);
  // The system refuses a release past the maximum and leaves the count as it was.
  if (!::ReleaseSemaphore(object->handle, releaseCount, nullptr)) return false;
  // The releaser counts the woken worker as busy again at once, so that no observer sees an idle
  // program between this release and the moment the worker runs.
  const int woken = releaseCount < object->countedWaiters ? releaseCount : object->countedWaiters;
  object->countedWaiters -= woken;
  busyWorkers.fetch_add(woken);
  return true;
}

int WaitForSingleObject(Semaphore* semaphore, uint32_t milliseconds) {
  if (semaphore == nullptr) return kWaitTimeout;
  SemaphoreObject* object = semaphore->object_;
  if (milliseconds == kInfinite && isWorkerThread) {
    bool counted = false;
    {
      std::lock_guard<std::mutex> lock(object->mutex);
      if (::WaitForSingleObject(object->handle, 0) == WAIT_OBJECT_0) return kWaitObject0;
      ++object->countedWaiters;
      busyWorkers.fetch_sub(1);
      counted = true;
    }
    if (counted) NotifyActivity();
  }
  const DWORD result = ::WaitForSingleObject(object->handle, milliseconds == kInfinite ? INFINITE : milliseconds);
  return result == WAIT_OBJECT_0 ? kWaitObject0 : kWaitTimeout;
}

void CloseHandle(Semaphore* semaphore) {
  if (semaphore == nullptr) return;
  std::lock_guard<std::mutex> lock(registryMutex);
  SemaphoreObject* object = semaphore->object_;
  delete semaphore;
  if (--object->handles > 0) return;
  if (!object->name.empty()) Registry().erase(object->name);
  ::CloseHandle(object->handle);
  delete object;
}

bool StartThread(void (*start)(), uint32_t stackBytes) {
  SIZE_T size = stackBytes < kLibraryStackBytes ? kLibraryStackBytes : stackBytes;
  busyWorkers.fetch_add(1);
  liveWorkers.fetch_add(1);
  HANDLE thread = CreateThread(nullptr, size, ThreadMain, reinterpret_cast<LPVOID>(start),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    busyWorkers.fetch_sub(1);
    liveWorkers.fetch_sub(1);
    return false;
  }
  ::CloseHandle(thread);  // detached: the thread ends with its routine
  return true;
}

int BusyWorkerThreads() { return busyWorkers.load(); }

int LiveWorkerThreads() { return liveWorkers.load(); }

void SetWorkerActivityListener(void (*listener)()) { activityListener.store(listener); }

namespace {
std::atomic<Clock*> testClock{nullptr};
}  // namespace

void SetClockForTesting(Clock* clock) { testClock.store(clock); }

void Sleep(uint32_t milliseconds) {
  if (Clock* clock = testClock.load()) {
    clock->Sleep(milliseconds);
    return;
  }
  ::Sleep(milliseconds);
}

void Beep(uint32_t frequency, uint32_t milliseconds) { ::Beep(frequency, milliseconds); }

void MessageBeep(uint32_t type) { ::MessageBeep(type); }

}  // namespace platform
