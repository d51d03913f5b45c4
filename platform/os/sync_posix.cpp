// Named semaphores, worker threads, sleep and beep on POSIX threads.
//
// Uses: pthread_create with a stack-size attribute, nanosleep through std::this_thread, isatty and
// write for the terminal bell. Semaphore names are process-wide (named_objects.cpp), as the threads
// that share them are; no other process can see them.
#include "platform/os/sync.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/os/named_objects.h"

namespace platform {

namespace {

// The state shared by every Semaphore handle of one name. `count` is read and changed only under
// `mutex`, and `available` is notified whenever `count` rises, so waiters sleep while it is zero.
struct SemaphoreObject : NamedObject {
  std::mutex mutex;
  std::condition_variable available;
  int count = 0;
  int maximum = 1;
};

// Carries both counts through the untyped context pointer of OpenNamedObject to
// MakeSemaphoreObject.
struct SemaphoreCounts {
  int initial;
  int maximum;
};

NamedObject* MakeSemaphoreObject(const void* context) {
  const auto* counts = static_cast<const SemaphoreCounts*>(context);
  auto* object = new SemaphoreObject();
  object->count = counts->initial;
  object->maximum = counts->maximum;
  return object;
}

// Deletes through the derived type, matching the `new SemaphoreObject` in MakeSemaphoreObject.
void DestroySemaphoreObject(NamedObject* object) { delete static_cast<SemaphoreObject*>(object); }

// Raised before pthread_create and lowered when the routine returns, so it also counts a thread
// that has not begun running.
std::atomic<int> liveWorkers{0};

struct ThreadStart {
  void (*start)();
};

// Copies the routine out and frees the heap block before running it: the thread is detached, and
// once it has started nothing else frees the block.
void* ThreadMain(void* arg) {
  auto* ts = static_cast<ThreadStart*>(arg);
  void (*start)() = ts->start;
  delete ts;
  start();
  liveWorkers.fetch_sub(1);
  return nullptr;
}

constexpr uint32_t kLibraryStackBytes = 256u << 10;

#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kSanitizerStackBytes = 1u << 20;  // ASan's redzones multiply every frame
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uint32_t kSanitizerStackBytes = 1u << 20;
#else
// Zero without AddressSanitizer, so this floor never raises the size.
constexpr uint32_t kSanitizerStackBytes = 0;
#endif
#else
constexpr uint32_t kSanitizerStackBytes = 0;
#endif

}  // namespace

// Each CreateSemaphore returns a new wrapper over the shared object, so CloseHandle deletes only
// this wrapper and drops one reference to the object.
class Semaphore {
 public:
  explicit Semaphore(SemaphoreObject* object) : object_(object) {}
  SemaphoreObject* object_;
};

Semaphore* CreateSemaphore(int initialCount, int maximumCount, const char* name) {
  const SemaphoreCounts counts{initialCount, maximumCount};
  NamedObject* object = OpenNamedObject(name, MakeSemaphoreObject, &counts);
  return new Semaphore(static_cast<SemaphoreObject*>(object));
}

bool ReleaseSemaphore(Semaphore* semaphore, int releaseCount) {
  if (semaphore == nullptr || releaseCount <= 0) return false;
  SemaphoreObject* object = semaphore->object_;
  {
    std::lock_guard<std::mutex> lock(object->mutex);
    // With a count of 1 and a maximum of 1, a release of 1 gives 2 > 1, so it returns false and
    // the count stays 1.
    if (object->count + releaseCount > object->maximum) return false;
    object->count += releaseCount;
  }
  // Every waiter is woken, but each one rechecks `count > 0` under the lock, so a release of 1
  // lets only one waiter through.
  object->available.notify_all();
  return true;
}

int WaitForSingleObject(Semaphore* semaphore, uint32_t milliseconds) {
  if (semaphore == nullptr) return kWaitTimeout;
  SemaphoreObject* object = semaphore->object_;
  std::unique_lock<std::mutex> lock(object->mutex);
  if (milliseconds == kInfinite) {
    // The predicate makes a spurious wakeup go back to waiting.
    object->available.wait(lock, [object] { return object->count > 0; });
  } else if (!object->available.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                         [object] { return object->count > 0; })) {
    // wait_for with a predicate returns false only when the count is still zero at the deadline.
    return kWaitTimeout;
  }
  --object->count;
  return kWaitObject0;
}

void CloseHandle(Semaphore* semaphore) {
  if (semaphore == nullptr) return;
  SemaphoreObject* object = semaphore->object_;
  delete semaphore;
  CloseNamedObject(object, DestroySemaphoreObject);
}

// The stack is the largest of the request, the sanitizer floor, the library floor and
// PTHREAD_STACK_MIN. A request of 64 KiB gets 256 KiB, or 1 MiB under AddressSanitizer.
bool StartThread(void (*start)(), uint32_t stackBytes) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  size_t size = stackBytes;
  if (size < kSanitizerStackBytes) size = kSanitizerStackBytes;
  // The libraries under the platform ask for more than a thread of the old system had: a request
  // of libcups alone keeps buffers of 32 KiB on the stack.
  if (size < kLibraryStackBytes) size = kLibraryStackBytes;
  if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attr, size);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* ts = new ThreadStart{start};
  // The count is raised before the thread exists, so the thread's own decrement can never come
  // first.
  liveWorkers.fetch_add(1);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, ThreadMain, ts);
  pthread_attr_destroy(&attr);
  // ThreadMain never ran, so the block and the count are undone here.
  if (rc != 0) {
    delete ts;
    liveWorkers.fetch_sub(1);
    return false;
  }
  return true;
}

int LiveWorkerThreads() { return liveWorkers.load(); }

namespace {
// Atomic, so a clock set on one thread is seen by Sleep on a worker without a data race.
std::atomic<Clock*> testClock{nullptr};
}  // namespace

void SetClockForTesting(Clock* clock) { testClock.store(clock); }

void Sleep(uint32_t milliseconds) {
  if (Clock* clock = testClock.load()) {
    clock->Sleep(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The frequency and length are ignored: the bell is a single byte.
void Beep(uint32_t, uint32_t) {
  if (isatty(STDERR_FILENO)) {
    const ssize_t written = write(STDERR_FILENO, "\a", 1);
    (void)written;
  }
}

}  // namespace platform
