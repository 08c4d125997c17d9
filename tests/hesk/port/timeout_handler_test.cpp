// The one-shot timeout of the protocol clients, on the wx event loop, with short durations.

#include "hesk/port/timeout_handler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "tests/midi/midi_test_support.h"
#include "tests/midi/wx_test_loop.h"

namespace {

using Hesk::Port::CTimeoutHandler;
using TestSupport::PumpFor;
using TestSupport::PumpUntil;

class CCounting : public CTimeoutHandler {
public:
  explicit CCounting(int* counter = nullptr) : m_counter(counter) {}
  void OnTimeout() override {
    runningWhenCalled = IsArmed();
    expiredAt = std::chrono::steady_clock::now();
    ++count;
    if (m_counter) ++*m_counter;
    if (then) then();
  }
  int count = 0;
  bool runningWhenCalled = true;
  std::chrono::steady_clock::time_point expiredAt{};
  std::function<void()> then;

private:
  int* m_counter;
};

// The state table of the timeout handler, one row per transition: the handler is brought
// into `from`, the event happens, and then it must be in `to` and, once the event loop has
// run long enough for any expiry, have called OnTimeout `timeouts` times.
enum class EState { Idle, Armed };
enum class EEvent { StartPositive, StartZero, StartNegative, Stop, Expiry };

struct CTransition {
  const char* behaviour;
  EState from;
  EEvent event;
  EState to;
  int timeouts;
};

void PrintTo(const CTransition& t, std::ostream* os) { *os << TestSupport::CaseName(t.behaviour); }

const CTransition kTransitions[] = {
    {"idle start arms", EState::Idle, EEvent::StartPositive, EState::Armed, 1},
    {"armed start rearms and only one expiry follows", EState::Armed, EEvent::StartPositive, EState::Armed, 1},
    {"idle start with zero is refused", EState::Idle, EEvent::StartZero, EState::Idle, 0},
    {"armed start with zero is refused and cancels", EState::Armed, EEvent::StartZero, EState::Idle, 0},
    {"armed start with a negative duration cancels", EState::Armed, EEvent::StartNegative, EState::Idle, 0},
    {"armed stop cancels", EState::Armed, EEvent::Stop, EState::Idle, 0},
    {"idle stop does nothing", EState::Idle, EEvent::Stop, EState::Idle, 0},
    {"armed expiry calls OnTimeout once", EState::Armed, EEvent::Expiry, EState::Idle, 1},
};

class TimeoutTransitions : public testing::TestWithParam<CTransition> {};

TEST_P(TimeoutTransitions, FollowTheStateTable) {
  constexpr int kDuration = 80;
  const CTransition& t = GetParam();
  CCounting timeout;
  if (t.from == EState::Armed) {
    ASSERT_TRUE(timeout.StartTimeout(kDuration));
  }
  switch (t.event) {
    case EEvent::StartPositive: EXPECT_TRUE(timeout.StartTimeout(kDuration)); break;
    case EEvent::StartZero: EXPECT_FALSE(timeout.StartTimeout(0)); break;
    case EEvent::StartNegative: EXPECT_FALSE(timeout.StartTimeout(-5)); break;
    case EEvent::Stop: timeout.StopTimeout(); break;
    case EEvent::Expiry: ASSERT_TRUE(PumpUntil([&] { return timeout.count == 1; }, 3000)); break;
  }
  EXPECT_EQ(timeout.IsArmed(), t.to == EState::Armed) << t.behaviour;
  if (t.to == EState::Armed) {
    ASSERT_TRUE(PumpUntil([&] { return timeout.count >= 1; }, 3000));
  }
  PumpFor(3 * kDuration);
  EXPECT_EQ(timeout.count, t.timeouts) << t.behaviour;
  if (timeout.count > 0) {
    EXPECT_FALSE(timeout.runningWhenCalled) << "the timeout is disarmed when OnTimeout runs";
  }
}

INSTANTIATE_TEST_SUITE_P(States, TimeoutTransitions, testing::ValuesIn(kTransitions));

TEST(TimeoutHandler, ASecondStartReplacesTheFirstAndOnlyOneExpiryFollows) {
  CCounting timeout;
  EXPECT_TRUE(timeout.StartTimeout(150));
  PumpFor(60);
  EXPECT_TRUE(timeout.StartTimeout(150));
  ASSERT_TRUE(PumpUntil([&] { return timeout.count == 1; }, 3000));
  PumpFor(300);
  EXPECT_EQ(timeout.count, 1);
}

TEST(TimeoutHandler, ALongerSecondStartReplacesTheFirstAndExpiresOnceAtItsOwnDeadline) {
  // Two starts with different durations: the toolkit timer of the first is running when the
  // second comes, and fires at the first call's deadline, which must pass unnoticed; the one
  // expiry comes no earlier than the second call's duration after that call. (No wait between
  // the calls: on a loaded machine any wait could outlast the first duration.)
  using Clock = std::chrono::steady_clock;
  CCounting timeout;
  ASSERT_TRUE(timeout.StartTimeout(200));
  const Clock::time_point second = Clock::now();
  ASSERT_TRUE(timeout.StartTimeout(1500));
  ASSERT_TRUE(PumpUntil([&] { return timeout.count == 1; }, 10000));
  EXPECT_GE(timeout.expiredAt - second, std::chrono::milliseconds(1400)) << "not at the first call's deadline";
  PumpFor(1000);
  EXPECT_EQ(timeout.count, 1);
}

TEST(TimeoutHandler, AShorterStartAfterALongerOneExpiresAtTheShorterDuration) {
  CCounting timeout;
  EXPECT_TRUE(timeout.StartTimeout(5000));
  EXPECT_TRUE(timeout.StartTimeout(40));
  EXPECT_TRUE(PumpUntil([&] { return timeout.count == 1; }, 1000)) << "the 5 s timer must not be waited for";
}

TEST(TimeoutHandler, ACancelledTimeoutStaysQuietWhenTheToolkitTimerStillFires) {
  CCounting timeout;
  EXPECT_TRUE(timeout.StartTimeout(40));
  timeout.StopTimeout();
  PumpFor(150);
  EXPECT_EQ(timeout.count, 0);
  EXPECT_TRUE(timeout.StartTimeout(40)) << "arming again after a cancel works";
  EXPECT_TRUE(PumpUntil([&] { return timeout.count == 1; }, 1000));
}

TEST(TimeoutHandler, TheTestDurationReplacesEveryPositiveDuration) {
  CTimeoutHandler::SetTestDuration(20);
  CCounting timeout;
  EXPECT_TRUE(timeout.StartTimeout(20000));
  EXPECT_TRUE(PumpUntil([&] { return timeout.count == 1; }, 3000));
  EXPECT_FALSE(timeout.StartTimeout(0)) << "a duration that is not positive stays refused";
  CTimeoutHandler::SetTestDuration(0);
  EXPECT_TRUE(timeout.StartTimeout(20000));
  PumpFor(100);
  EXPECT_EQ(timeout.count, 1);
  timeout.StopTimeout();
}

TEST(TimeoutHandler, OnTimeoutMayArmTheTimeoutAgain) {
  CCounting timeout;
  timeout.then = [&] {
    if (timeout.count == 1) {
      EXPECT_TRUE(timeout.StartTimeout(30));
    }
  };
  ASSERT_TRUE(timeout.StartTimeout(30));
  ASSERT_TRUE(PumpUntil([&] { return timeout.count == 2; }, 3000));
  PumpFor(100);
  EXPECT_EQ(timeout.count, 2);
}

TEST(TimeoutHandler, DestroyingAnArmedHandlerCallsNothing) {
  int expired = 0;
  auto timeout = std::make_unique<CCounting>(&expired);
  ASSERT_TRUE(timeout->StartTimeout(30));
  timeout.reset();
  PumpFor(120);
  EXPECT_EQ(expired, 0);
}

}  // namespace
