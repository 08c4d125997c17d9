// The run's verdict on the instrument's OS against the carried one, by the flags of the run.

#include <gtest/gtest.h>

#include "quor/protocol/ctrl/ctrl_messages.h"
#include "run/update_run.h"

namespace {

using EVersionCheck = CUpdateRun::EVersionCheck;

TEST(UpdateRunVersions, DecidesByTheVersionsAndTheRunsFlags) {
  constexpr unsigned kNone = CUpdateRun::kInstallNone;
  constexpr unsigned kReinstall = CUpdateRun::kInstallReinstall;
  constexpr unsigned kAllowOlder = CUpdateRun::kInstallAllowOlder;
  constexpr uint16_t kUnknown = Quor::Protocol::Ctrl::kVersionUnknown;
  // The carried OS is v1.08, build 176 throughout.
  const struct {
    uint16_t version;
    uint16_t build;
    unsigned flags;
    EVersionCheck check;
  } cases[] = {
      {107, 170, kNone, EVersionCheck::kInstall},  // older: the ordinary update
      {108, 176, kNone, EVersionCheck::kSameOS},
      {108, 176, kAllowOlder, EVersionCheck::kSameOS},
      {108, 176, kReinstall, EVersionCheck::kInstall},
      {108, 175, kNone, EVersionCheck::kInstall},  // the same version, an older build
      {108, 177, kNone, EVersionCheck::kNewerOS},  // the same version, a newer build
      {109, 0, kNone, EVersionCheck::kNewerOS},
      {109, 0, kReinstall, EVersionCheck::kNewerOS},
      {109, 0, kAllowOlder, EVersionCheck::kInstall},
      {109, 0, kReinstall | kAllowOlder, EVersionCheck::kInstall},
      {kUnknown, kUnknown, kNone, EVersionCheck::kInstall},  // no valid OS in its flash
  };
  for (const auto& c : cases)
    EXPECT_EQ(CUpdateRun::CheckVersions(c.version, c.build, 108, 176, c.flags), c.check)
        << c.version << " build " << c.build << " flags " << c.flags;
}

}  // namespace
