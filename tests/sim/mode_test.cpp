// What runs after a reboot request: the instrument's modes and the faults that bend them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_core.h"
#include "tests/sim/tool_side.h"

namespace {

// Sends one reboot request to a fresh core and checks where it ends up. Each row gives a start
// mode, a reboot target and a config change for a fault; the test feeds the request, moves the
// manual clock far ahead, polls once and compares mode and reboot state with the row. Two smaller
// tests cover a target the core does not know and a start without a valid OS. Time passes only
// through the clock, so nothing here waits.
enum class EAfter { kOS, kUpdate, kRebootingForever };

struct SModeCase {
  const char* name;
  Sim::EMode start;
  // In these rows 0 asks for the OS and 4 for update mode.
  int target;
  // Called for every row before the core is built, so it must not be empty; rows without a fault
  // pass the do-nothing lambda.
  std::function<void(Sim::CSimConfig&)> configure;
  bool eraseOSFirst;  // in update mode, erase the block that holds the OS before the request
  EAfter after;
};

TEST(Modes, ARebootLeadsWhereTheTargetTheFlashAndTheFaultsSay) {
  auto none = [](Sim::CSimConfig&) {};
  const std::vector<SModeCase> cases = {
      {"OS, reboot into update mode", Sim::EMode::kOS, 4, none, false, EAfter::kUpdate},
      {"OS, restart into the OS", Sim::EMode::kOS, 0, none, false, EAfter::kOS},
      {"update mode, restart into a valid OS", Sim::EMode::kUpdate, 0, none, false, EAfter::kOS},
      {"update mode, reboot into update mode", Sim::EMode::kUpdate, 4, none, false, EAfter::kUpdate},
      {"update mode, restart with no OS in flash", Sim::EMode::kUpdate, 0, none, true, EAfter::kUpdate},
      {"--ignore-reboot keeps the OS", Sim::EMode::kOS, 4, [](Sim::CSimConfig& c) { c.ignoreReboot = true; }, false,
       EAfter::kOS},
      {"--stay-in-update-mode keeps update mode", Sim::EMode::kUpdate, 0,
       [](Sim::CSimConfig& c) { c.stayInUpdateMode = true; }, false, EAfter::kUpdate},
      {"--hang-after-reboot update", Sim::EMode::kOS, 4, [](Sim::CSimConfig& c) { c.hang = Sim::EHang::kUpdate; },
       false, EAfter::kRebootingForever},
      {"--hang-after-reboot update spares a restart into the OS", Sim::EMode::kOS, 0,
       [](Sim::CSimConfig& c) { c.hang = Sim::EHang::kUpdate; }, false, EAfter::kOS},
      {"--hang-after-reboot os", Sim::EMode::kUpdate, 0, [](Sim::CSimConfig& c) { c.hang = Sim::EHang::kOS; }, false,
       EAfter::kRebootingForever},
      {"--hang-after-reboot any", Sim::EMode::kUpdate, 4, [](Sim::CSimConfig& c) { c.hang = Sim::EHang::kAny; }, false,
       EAfter::kRebootingForever},
  };
  for (const SModeCase& c : cases) {
    Sim::CSimConfig config;
    config.startMode = c.start;
    c.configure(config);
    Sim::CManualClock clock;
    Sim::CSimCore core(config, clock);
    SimTest::CToolSide tool;
    // A core without a valid OS starts in update mode whatever startMode says, so the row's
    // premise is checked first.
    ASSERT_EQ(core.GetMode(), c.start) << c.name;
    if (c.eraseOSFirst) {
      const SimTest::Frame erase = tool.ReqErase(2);
      core.Feed(erase.data(), erase.size());
    }
    const SimTest::Frame reboot = tool.ReqReboot(c.target);
    core.Feed(reboot.data(), reboot.size());
    // The reboot begins within Feed, before the clock moves. This holds for the --ignore-reboot
    // row too: there only the mode afterwards differs from a normal reboot.
    EXPECT_TRUE(core.IsRebooting()) << c.name;
    // 10 s in microseconds, long enough for a reboot that ends at all; the poll then lets the core
    // act on the new time.
    clock.Advance(10 * 1000 * 1000);
    core.Poll();
    switch (c.after) {
      case EAfter::kOS:
        EXPECT_FALSE(core.IsRebooting()) << c.name;
        EXPECT_EQ(core.GetMode(), Sim::EMode::kOS) << c.name;
        break;
      case EAfter::kUpdate:
        EXPECT_FALSE(core.IsRebooting()) << c.name;
        EXPECT_EQ(core.GetMode(), Sim::EMode::kUpdate) << c.name;
        break;
      case EAfter::kRebootingForever:
        EXPECT_TRUE(core.IsRebooting()) << c.name;
        // Still rebooting after 10 s could just be slow; no next event shows that it will not end.
        EXPECT_EQ(core.GetNextEventUs(), -1) << c.name;
        break;
    }
  }
}

TEST(Modes, AnUnknownRebootTargetIsIgnored) {
  Sim::CManualClock clock;
  Sim::CSimCore core(Sim::CSimConfig(), clock);
  SimTest::CToolSide tool;
  // 7 is neither of the targets used above; the request must leave mode, reboot state and counter
  // untouched.
  const SimTest::Frame reboot = tool.ReqReboot(7);
  core.Feed(reboot.data(), reboot.size());
  EXPECT_FALSE(core.IsRebooting());
  EXPECT_EQ(core.GetMode(), Sim::EMode::kOS);
  EXPECT_EQ(core.GetStats().reboots, 0u);
}

TEST(Modes, AStartInTheOSWithoutAValidOSStartsInUpdateMode) {
  Sim::CSimConfig config;
  // Only 8 bytes are left up to the end of the flash.
  config.osAddress = config.flashSize - 8;  // no room for the default OS
  Sim::CManualClock clock;
  Sim::CSimCore core(config, clock);
  EXPECT_EQ(core.GetMode(), Sim::EMode::kUpdate);
  EXPECT_FALSE(core.CheckOS().valid);
}

}  // namespace
