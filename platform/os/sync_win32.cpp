// Named semaphores, worker threads, sleep and beep on Win32.
//
// Uses: CreateSemaphoreW, ReleaseSemaphore, WaitForSingleObject, CloseHandle, CreateThread with a
// stack reservation, Sleep, Beep. The semaphores are the system's own but unnamed to the system:
// their names are kept in this process's table (named_objects.cpp), so that two self-restoring
// files run side by side never hand their controls over to each other (a system-wide "ThreadSem"
// would).
#include "platform/os/sync.h"

#include <atomic>

#include "platform/os/named_objects.h"
#include "platform/os/windows_api.h"

namespace platform {

namespace {

struct SemaphoreObject : NamedObject {
  HANDLE handle = nullptr;
};

struct SemaphoreCounts {
  int initial;
  int maximum;
};

NamedObject* MakeSemaphoreObject(const void* context) {
  const auto* counts = static_cast<const SemaphoreCounts*>(context);
  HANDLE handle = CreateSemaphoreW(nullptr, counts->initial, counts->maximum, nullptr);
  if (handle == nullptr) return nullptr;
  auto* object = new SemaphoreObject();
  object->handle = handle;
  return object;
}

void DestroySemaphoreObject(NamedObject* object) {
  auto* semaphore = static_cast<SemaphoreObject*>(object);
  ::CloseHandle(semaphore->handle);
  delete semaphore;
}

std::atomic<int> liveWorkers{0};

DWORD WINAPI ThreadMain(LPVOID arg) {
  auto start = reinterpret_cast<void (*)()>(arg);
  start();
  liveWorkers.fetch_sub(1);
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
  const SemaphoreCounts counts{initialCount, maximumCount};
  NamedObject* object = OpenNamedObject(name, MakeSemaphoreObject, &counts);
  if (object == nullptr) return nullptr;
  return new Semaphore(static_cast<SemaphoreObject*>(object));
}

bool ReleaseSemaphore(Semaphore* semaphore, int releaseCount) {
  if (semaphore == nullptr || releaseCount <= 0) return false;
  // The system refuses a release past the maximum and leaves the count as it was.
  return ::ReleaseSemaphore(semaphore->object_->handle, releaseCount, nullptr) != 0;
}

int WaitForSingleObject(Semaphore* semaphore, uint32_t milliseconds) {
  if (semaphore == nullptr) return kWaitTimeout;
  const DWORD result =
      ::WaitForSingleObject(semaphore->object_->handle, milliseconds == kInfinite ? INFINITE : milliseconds);
  return result == WAIT_OBJECT_0 ? kWaitObject0 : kWaitTimeout;
}

void CloseHandle(Semaphore* semaphore) {
  if (semaphore == nullptr) return;
  SemaphoreObject* object = semaphore->object_;
  delete semaphore;
  CloseNamedObject(object, DestroySemaphoreObject);
}

bool StartThread(void (*start)(), uint32_t stackBytes) {
  SIZE_T size = stackBytes < kLibraryStackBytes ? kLibraryStackBytes : stackBytes;
  liveWorkers.fetch_add(1);
  HANDLE thread = CreateThread(nullptr, size, ThreadMain, reinterpret_cast<LPVOID>(start),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    liveWorkers.fetch_sub(1);
    return false;
  }
  ::CloseHandle(thread);  // detached: the thread ends with its routine
  return true;
}

int LiveWorkerThreads() { return liveWorkers.load(); }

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

}  // namespace platform
