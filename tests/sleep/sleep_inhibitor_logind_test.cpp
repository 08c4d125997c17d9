// The sleep inhibitor against python3-dbusmock's logind on a private system bus.
#include "platform/sleep/sleep_inhibitor.h"
#include "tests/sleep/private_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kWho[] = "Trelm Drum OS Update";
const char kWhy[] = "Updating the instrument's OS";

// Each test gets a fresh daemon and mock. A failed ASSERT in SetUp() keeps GoogleTest from running
// the test body, so no test works on a half-started bus.
class SleepInhibitorWithLogind : public testing::Test {
protected:
  void SetUp() override {
    std::string problem = m_Bus.Start();
    ASSERT_EQ(problem, "");
    problem = m_Bus.StartLogind();
    ASSERT_EQ(problem, "");
  }

  std::vector<CPrivateBus::SInhibitor> Inhibitors() {
    std::vector<CPrivateBus::SInhibitor> list;
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
    // failed call the list is empty and the failure is recorded.
    EXPECT_TRUE(m_Bus.ListInhibitors(list));
    return list;
  }

  // The mock drops an inhibitor when it sees the descriptor's far end close,
  // which it notices in its own time.
  bool WaitForNoInhibitors() {
    // 100 looks, 50 ms apart, give the mock about 5 s.
    for (int i = 0; i < 100; ++i) {
      if (Inhibitors().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  CPrivateBus m_Bus;
};

TEST_F(SleepInhibitorWithLogind, TakesABlockingSleepAndIdleLockThatOutlivesItsConnection) {
  Platform::CSleepInhibitor inhibitor;
  ASSERT_TRUE(inhibitor.Acquire(kWho, kWhy));
  EXPECT_TRUE(inhibitor.IsHeld());
  // Acquire has closed its connection by now: the descriptor alone holds the lock.
  const auto list = Inhibitors();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].what, "sleep:idle");
  EXPECT_EQ(list[0].who, kWho);
  EXPECT_EQ(list[0].why, kWhy);
  EXPECT_EQ(list[0].mode, "block");
}

TEST_F(SleepInhibitorWithLogind, ReleaseGivesTheLockBack) {
  Platform::CSleepInhibitor inhibitor;
  ASSERT_TRUE(inhibitor.Acquire(kWho, kWhy));
  inhibitor.Release();
  EXPECT_FALSE(inhibitor.IsHeld());
  EXPECT_TRUE(WaitForNoInhibitors());
}

TEST_F(SleepInhibitorWithLogind, TheDestructorGivesTheLockBack) {
  {
    Platform::CSleepInhibitor inhibitor;
    ASSERT_TRUE(inhibitor.Acquire(kWho, kWhy));
  }
  EXPECT_TRUE(WaitForNoInhibitors());
}

TEST_F(SleepInhibitorWithLogind, AcquiringAgainKeepsTheOneLock) {
  Platform::CSleepInhibitor inhibitor;
  ASSERT_TRUE(inhibitor.Acquire(kWho, kWhy));
  // The second call reports success while the lock is held, and the mock must still list one
  // inhibitor, not two.
  EXPECT_TRUE(inhibitor.Acquire(kWho, kWhy));
  EXPECT_EQ(Inhibitors().size(), 1u);
}

TEST_F(SleepInhibitorWithLogind, CanBeTakenAgainAfterARelease) {
  Platform::CSleepInhibitor inhibitor;
  ASSERT_TRUE(inhibitor.Acquire(kWho, kWhy));
  inhibitor.Release();
  // Without this wait the first lock could still be listed, and the count below would be 2.
  ASSERT_TRUE(WaitForNoInhibitors());
  ASSERT_TRUE(inhibitor.Acquire(kWho, kWhy));
  EXPECT_EQ(Inhibitors().size(), 1u);
}

TEST_F(SleepInhibitorWithLogind, TextsThatAreNotUtf8AreRefusedQuietly) {
  Platform::CSleepInhibitor inhibitor;
  testing::internal::CaptureStderr();
  // The byte 0xFF occurs in no valid UTF-8 text. The space after it ends the hex escape, which
  // would otherwise take in any hex digits that follow.
  const bool acquired = inhibitor.Acquire("Trelm \xff Drum", kWhy);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(acquired);
  EXPECT_TRUE(Inhibitors().empty());
}

TEST_F(SleepInhibitorWithLogind, LosingTheBusWhileHoldingTheLockEndsNothing) {
  Platform::CSleepInhibitor inhibitor;
  ASSERT_TRUE(inhibitor.Acquire(kWho, kWhy));
  // Mock and daemon both end here, so Release() has no bus left and must still clear the held
  // state. The later Acquire() finds nobody listening and has to fail.
  m_Bus.StopDaemon();
  inhibitor.Release();
  EXPECT_FALSE(inhibitor.IsHeld());
  // Still running: the inhibitor's connection could not take the process with it.
  EXPECT_FALSE(inhibitor.Acquire(kWho, kWhy));
}

// Only Start() is called, so the bus itself answers but nobody owns org.freedesktop.login1.
TEST(SleepInhibitorWithoutLogind, ABusWithoutLogindGivesNoLockAndPrintsNothing) {
  CPrivateBus bus;
  ASSERT_EQ(bus.Start(), "");
  Platform::CSleepInhibitor inhibitor;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool acquired = inhibitor.Acquire(kWho, kWhy);
  std::string printed = testing::internal::GetCapturedStdout();
  printed += testing::internal::GetCapturedStderr();
  EXPECT_FALSE(acquired);
  EXPECT_EQ(printed, "");
}

}  // namespace
