// --noise: what an instrument played from a sequencer sends along its output besides the
// replies.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/sim_core.h"
#include "tests/sim/tool_side.h"

namespace {

using SimTest::Frame;

// Records what a core sends on its own while a manual clock runs, and checks the mix, the counters
// and the silence during a reboot. Start builds the core and hooks a sink that stores every
// message; Run then moves the clock and polls, and the tests examine the stored messages. Start
// has to come before Run, which uses the core.
struct CNoise : ::testing::Test {
  Sim::CManualClock clock;
  std::unique_ptr<Sim::CSimCore> core;
  std::vector<std::pair<Frame, int64_t>> sent;

  // May be called again within a test: it sets the clock back to 5 s and replaces the core, but
  // keeps what was already stored in sent.
  void Start(bool noise) {
    clock.Set(5000000);
    Sim::CSimConfig config;
    config.noise = noise;
    core = std::make_unique<Sim::CSimCore>(config, clock);
    core->SetReplySink([this](const uint8_t* f, size_t n, int64_t due) {
      EXPECT_EQ(due, clock.NowUs()) << "sent when due, on an instant link";
      sent.emplace_back(Frame(f, f + n), due);
    });
  }
  // Polls the core every millisecond for that long, as the runner would.
  void Run(int64_t us) {
    // The first clock falls due at 5020833 and goes out at the poll of 5021000, which is also the
    // due time the sink expects.
    for (int64_t end = clock.NowUs() + us; clock.NowUs() < end;) {
      clock.Advance(1000);
      core->Poll();
    }
  }
  std::map<std::string, int> CountByKind() const {
    std::map<std::string, int> count;
    for (const auto& [frame, due] : sent) {
      switch (frame[0]) {
        case 0xF8: ++count["clock"]; break;
        case 0xFE: ++count["active sensing"]; break;
        case 0x99: ++count["note on"]; break;
        case 0x89: ++count["note off"]; break;
        case 0xF0: ++count[frame[1] == 0x7D ? "ours" : "other maker's SysEx"]; break;
        // Not among the expected kinds, so a stray message makes the map comparison fail.
        default: ++count["other"]; break;
      }
    }
    return count;
  }
};

TEST_F(CNoise, ClockActiveSensingNotesAndOtherMakersSysExGoOutAllAlong) {
  Start(true);
  EXPECT_EQ(core->GetNextEventUs(), 5000000 + 20833) << "the first clock";
  Run(2000000);
  // A clock every 20833 us gives 96 in 2 s: the 96th comes at 1999968 us, the 97th would be past
  // the end.
  const std::map<std::string, int> expected = {
      {"clock", 96}, {"active sensing", 7}, {"note on", 4}, {"note off", 4}, {"other maker's SysEx", 2}};
  EXPECT_EQ(CountByKind(), expected);
  EXPECT_EQ(core->GetStats().noiseMessages, 96u + 7 + 8 + 2);
  EXPECT_EQ(core->GetStats().framesOut, 0u) << "noise is not a reply";
  EXPECT_NE(core->GetSummary().find("noise: 113 messages sent"), std::string::npos) << core->GetSummary();
}

TEST_F(CNoise, TheOtherMakersSysExIsDroppedByTheToolsPortChecks) {
  Start(true);
  Run(2000000);
  SimTest::CToolSide tool;
  int seen = 0;
  for (const auto& [frame, due] : sent) {
    if (frame[0] != 0xF0) continue;
    ++seen;
    SimTest::SReply reply;
    EXPECT_EQ(tool.Take(frame, reply), Quor::Port::kStatusNotMorvek);
    EXPECT_EQ(frame.back(), 0xF7);
  }
  // Without this count the loop would also pass if no SysEx had been sent.
  EXPECT_EQ(seen, 2) << "one of another layout, one shaped like an image transfer acknowledgement";
}

TEST_F(CNoise, NothingGoesOutWhileItRebootsNorWithoutTheOption) {
  Start(true);
  SimTest::CToolSide tool;
  const Frame reboot = tool.ReqReboot(4);
  core->Feed(reboot.data(), reboot.size());
  // Some 14 clocks would have gone out in 299 ms without the reboot.
  Run(299000);
  EXPECT_TRUE(sent.empty()) << sent.size() << " messages during the silence";
  Run(100000);
  EXPECT_FALSE(sent.empty());

  // The new core does not empty the list, so the earlier noise has to go first.
  sent.clear();
  Start(false);
  EXPECT_EQ(core->GetNextEventUs(), -1);
  Run(1000000);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(core->GetSummary().find("noise:"), std::string::npos);
}

}  // namespace
