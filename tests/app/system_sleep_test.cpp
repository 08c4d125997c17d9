// AllowSystemSleep against logind played by python3-dbusmock on a private bus: the lock is
// taken on false, given back on true, and never taken twice.

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/init.h>

#include "run/system_sleep.h"
#include "tests/app/logind_mock_client.h"

namespace {

using TrelmTest::SInhibitor;

std::vector<SInhibitor> Locks() {
  std::vector<SInhibitor> locks;
  std::string error;
  EXPECT_TRUE(TrelmTest::ListInhibitors(locks, error)) << error;
  return locks;
}

// The mock drops a lock when it sees the descriptor closed, a moment after the fact.
bool WaitForLockCount(size_t count) {
  for (int i = 0; i < 200; ++i) {
    if (Locks().size() == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(SystemSleepTest, LockIsTakenOnFalseAndGivenBackOnTrue) {
  wxInitializer toolkit;
  ASSERT_TRUE(Locks().empty());

  AllowSystemSleep(false);
  std::vector<SInhibitor> locks = Locks();
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].who, "Trelm Drum OS Update");
  EXPECT_EQ(locks[0].mode, "block");
  EXPECT_NE(locks[0].what.find("sleep"), std::string::npos);
  EXPECT_FALSE(locks[0].why.empty());

  // A second request while held takes no second lock.
  AllowSystemSleep(false);
  EXPECT_EQ(Locks().size(), 1u);

  AllowSystemSleep(true);
  EXPECT_TRUE(WaitForLockCount(0));
  // Allowing again when nothing is held changes nothing.
  AllowSystemSleep(true);
  EXPECT_TRUE(Locks().empty());

  // The next update takes a fresh lock.
  AllowSystemSleep(false);
  EXPECT_EQ(Locks().size(), 1u);
  AllowSystemSleep(true);
  EXPECT_TRUE(WaitForLockCount(0));
}

}  // namespace
