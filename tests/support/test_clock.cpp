// The test binary's clock: the program's fixed pauses pass at once, so no test waits for real time.
#include <gtest/gtest.h>

#include <thread>

#include "platform/os/sync.h"

namespace {

// The sleeper only gives up its turn, so a loop that polls with short pauses still lets the thread
// it waits for run.
class InstantClock : public platform::Clock {
 public:
  void Sleep(uint32_t) override { std::this_thread::yield(); }
};

class InstantClockEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { platform::SetClockForTesting(&clock_); }
  void TearDown() override { platform::SetClockForTesting(nullptr); }

 private:
  InstantClock clock_;
};

[[maybe_unused]] ::testing::Environment* const instantClock =
    ::testing::AddGlobalTestEnvironment(new InstantClockEnvironment);

}  // namespace
