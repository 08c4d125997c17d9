// The wake signal: a wake-up given before the wait is kept, several make one, a timed wait
// never ends before its time, and another thread's wake-up ends a long wait at once.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/wake/wake_signal.h"

namespace {

using Platform::CWakeSignal;
using Clock = CWakeSignal::Clock;
using std::chrono::milliseconds;

// Far enough that reaching it means the wake-up was lost.
constexpr auto kFar = std::chrono::seconds(30);

TEST(WakeSignalTest, WakeUpGivenBeforeTheWaitIsKept) {
  CWakeSignal signal;
  signal.Notify();
  const auto due = Clock::now() + kFar;
  EXPECT_TRUE(signal.WaitUntil(due));
  EXPECT_LT(Clock::now(), due);
}

TEST(WakeSignalTest, SeveralWakeUpsEndOneWaitOnly) {
  CWakeSignal signal;
  signal.Notify();
  signal.Notify();
  signal.Notify();
  EXPECT_TRUE(signal.WaitUntil(Clock::now() + kFar));
  EXPECT_FALSE(signal.WaitUntil(Clock::now() + milliseconds(20)));
}

TEST(WakeSignalTest, TimedWaitWithoutWakeUpEndsNotBeforeItsTime) {
  CWakeSignal signal;
  // Lengths on both sides of the point where Windows switches from its event wait to short
  // sleeps: each must end at its time or after, never early.
  for (const auto length : {milliseconds(0), milliseconds(1), milliseconds(3), milliseconds(7)}) {
    const auto due = Clock::now() + length;
    EXPECT_FALSE(signal.WaitUntil(due)) << length.count() << " ms";
    EXPECT_GE(Clock::now(), due) << length.count() << " ms";
  }
  EXPECT_FALSE(signal.WaitUntil(Clock::now() - milliseconds(5)));
}

TEST(WakeSignalTest, WakeUpFromAnotherThreadEndsTheWait) {
  for (const bool timed : {false, true}) {
    CWakeSignal signal;
    std::thread waker([&] {
      std::this_thread::sleep_for(milliseconds(20));
      signal.Notify();
    });
    const auto due = Clock::now() + kFar;
    if (timed) {
      EXPECT_TRUE(signal.WaitUntil(due));
      EXPECT_LT(Clock::now(), due);
    } else {
      signal.Wait();  // a lost wake-up would hang here, and the test's timeout fail it
    }
    waker.join();
  }
}

}  // namespace
