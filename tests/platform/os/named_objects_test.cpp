// Named semaphores: one name is one object while any handle to it is open, and only then.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/os/named_objects.h"
#include "platform/os/sync.h"

namespace {

using platform::CloseHandle;
using platform::CreateSemaphore;
using platform::kWaitObject0;
using platform::kWaitTimeout;
using platform::ReleaseSemaphore;
using platform::WaitForSingleObject;

TEST(NamedSemaphoreTest, OneNameIsOneCountUntilTheLastHandleCloses) {
  platform::Semaphore* first = CreateSemaphore(0, 2, "NamedSemaphoreTest.shared");
  // A second create finds the open object and keeps its count and maximum, not its own.
  platform::Semaphore* second = CreateSemaphore(5, 5, "NamedSemaphoreTest.shared");
  platform::Semaphore* other = CreateSemaphore(0, 1, "NamedSemaphoreTest.other");
  platform::Semaphore* unnamed = CreateSemaphore(0, 1, nullptr);
  EXPECT_EQ(WaitForSingleObject(second, 0), kWaitTimeout);

  ASSERT_TRUE(ReleaseSemaphore(first, 2));
  EXPECT_FALSE(ReleaseSemaphore(second, 1)) << "the maximum of the first create holds";
  EXPECT_EQ(WaitForSingleObject(second, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(other, 0), kWaitTimeout);
  EXPECT_EQ(WaitForSingleObject(unnamed, 0), kWaitTimeout);

  CloseHandle(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), kWaitObject0) << "the object outlives one of its handles";
  CloseHandle(second);
  // The name is free again: a new create makes a new object with its own counts.
  platform::Semaphore* again = CreateSemaphore(1, 1, "NamedSemaphoreTest.shared");
  EXPECT_EQ(WaitForSingleObject(again, 0), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(again, 0), kWaitTimeout);
  for (platform::Semaphore* s : {again, other, unnamed}) CloseHandle(s);
}

TEST(NamedObjectTableTest, AFailedMakeEntersNothing) {
  static int made = 0;
  static platform::NamedObject object;
  auto fail = [](const void*) -> platform::NamedObject* {
    ++made;
    return nullptr;
  };
  auto succeed = [](const void*) -> platform::NamedObject* {
    ++made;
    return &object;
  };
  EXPECT_EQ(platform::OpenNamedObject("NamedObjectTableTest.x", fail, nullptr), nullptr);
  EXPECT_EQ(platform::OpenNamedObject("NamedObjectTableTest.x", succeed, nullptr), &object);
  EXPECT_EQ(made, 2) << "the failed make must leave the name free";
  EXPECT_EQ(platform::OpenNamedObject("NamedObjectTableTest.x", succeed, nullptr), &object);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(object.handles, 2);
  static int destroyed = 0;
  auto destroy = [](platform::NamedObject*) { ++destroyed; };
  platform::CloseNamedObject(&object, destroy);
  EXPECT_EQ(destroyed, 0);
  platform::CloseNamedObject(&object, destroy);
  EXPECT_EQ(destroyed, 1);
}

// Threads that open, use and close one name at once, as the job and its dialog do: every count
// released is taken exactly once, and the last close leaves nothing behind (ASan, TSan).
TEST(NamedSemaphoreTest, ThreadsOpeningAndClosingOneNameShareOneCount) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  platform::Semaphore* keep = CreateSemaphore(0, kThreads, "NamedSemaphoreTest.threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kRounds; ++i) {
        platform::Semaphore* s = CreateSemaphore(0, kThreads, "NamedSemaphoreTest.threads");
        ASSERT_TRUE(ReleaseSemaphore(s, 1));
        ASSERT_EQ(WaitForSingleObject(s, platform::kInfinite), kWaitObject0);
        CloseHandle(s);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(WaitForSingleObject(keep, 0), kWaitTimeout);
  CloseHandle(keep);
}

}  // namespace
