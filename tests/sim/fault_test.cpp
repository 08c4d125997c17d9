// Every fault the simulator can show, and what the tool meets when it walks the road of one
// update against it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_config.h"
#include "sim/sim_core.h"
#include "tests/sim/scripted_tool.h"
#include "tests/sim/test_image.h"

namespace {

// Runs a table of simulator command lines through a scripted update and compares the text of what
// ended it. A case's options go through the simulator's own option parser into a config, the
// config builds a core on a hand-driven clock, and the scripted tool walks the update of the
// sample image against that core. The outcome must match word for word, so it also pins the step,
// block or offset that was reached. A case may add a check on the core's counters or the tool's
// result, for what the outcome alone cannot show.
struct SFaultCase {
  std::vector<std::string> options;
  std::string outcome;  // what stopped the tool, or "ok"
  std::function<void(const Sim::CSimCore&, const SimTest::SRoadResult&)> more = nullptr;
};

TEST(Faults, EachFaultStopsTheToolWhereItShould) {
  using Sim::CSimCore;
  using SimTest::SRoadResult;
  // The number after a message name picks which message of that kind is hit; without it the first
  // one already is. Data messages carry 99 bytes here, so number 500 starts at 499 * 99 = 49401
  // and number 3 at 198. For a refusal, a further number sets the status, as in erase:1:3; without
  // it the status is 1. The row without options is the baseline that reaches the end.
  const std::vector<SFaultCase> cases = {
      {{}, "ok"},
      {{"--no-reply", "version-spec"}, "no reply to CQryVersionSpec target 0"},
      {{"--no-reply", "erase:2"},
       "no reply to CReqErase block 3",
       [](const CSimCore& core, const SRoadResult&) {
         // The request was carried out, only its reply was lost.
         EXPECT_EQ(core.GetStats().erases, 2u);
         // Erasing starts at block 2, so the second erase is block 3: two erases done, one reply
         // held back.
         EXPECT_EQ(core.GetStats().repliesWithheld, 1u);
       }},
      {{"--no-reply", "xfr-data:500"}, "no reply to CReqXfrData at offset 49401"},
      {{"--no-reply", "version:3"}, "no reply to CQryVersion after the restart into the OS"},
      {{"--nak", "erase:1:3"},
       "CAckErase status 3 for block 2",
       [](const CSimCore& core, const SRoadResult&) {
         // The first erase is the refused one, so carrying it out would make this 1.
         EXPECT_EQ(core.GetStats().erases, 0u) << "a refused erase erases nothing";
       }},
      {{"--nak", "xfr-begin"}, "CAckXfrBegin status 1"},
      {{"--nak", "xfr-data:10"},
       "CAckXfrData status 1 at offset 891",
       [](const CSimCore& core, const SRoadResult&) { EXPECT_EQ(core.GetStats().flashBytesWritten, 9u * 99u); }},
      {{"--nak", "xfr-end:2"}, "CAckXfrEnd status 1 for the section at 0x4000"},
      {{"--bad-checksum", "version"}, "rejected reply to CQryVersion: Message CRC error"},
      {{"--bad-checksum", "xfr-end"}, "rejected reply to CReqXfrEnd for the section at 0x8000: Message CRC error"},
      {{"--bad-maker", "it-info"}, "rejected reply to it CQryInfo: Not a Morvek MIDI Message"},
      {{"--bad-maker", "ui-begin"}, "rejected reply to ui CReqBegin: Not a Morvek MIDI Message"},
      {{"--wrong-reply", "version"}, "CRpyProtocol in reply to CQryVersion"},
      {{"--wrong-reply", "protocol"}, "CRpyVersion in reply to CQryProtocol"},
      {{"--wrong-reply", "erase"}, "it CAckXfrBegin in reply to CReqErase block 2"},
      {{"--wrong-reply", "xfr-data:3"}, "it CAckXfrEnd in reply to CReqXfrData at offset 198"},
      {{"--wrong-reply", "ui-info"}, "ui CAckBegin in reply to ui CQryInfo"},
      {{"--ignore-reboot"}, "still running 0 after the reboot into update mode"},
      {{"--hang-after-reboot", "update"},
       "no reply to CQryVersion after the reboot into update mode",
       [](const CSimCore& core, const SRoadResult&) {
         EXPECT_TRUE(core.IsRebooting());
         // -1 means that nothing is scheduled, so waiting longer would not end the reboot.
         EXPECT_EQ(core.GetNextEventUs(), -1);
       }},
      {{"--hang-after-reboot", "os"}, "no reply to CQryVersion after the restart into the OS"},
      {{"--stay-in-update-mode"}, "running 4 after the restart into the OS"},
      {{"--no-it"}, "image transfer protocol not offered"},
      {{"--display-version", "2"},
       "ok",
       [](const CSimCore& core, const SRoadResult& r) {
         // The outcome is the same "ok" as in a plain run; only these checks show that the display
         // was left out.
         EXPECT_FALSE(r.usedDisplay);
         EXPECT_TRUE(core.GetDisplay().GetHistory().empty());
       }},
      {{"--display-version", "0"}, "ok", [](const CSimCore&, const SRoadResult& r) { EXPECT_FALSE(r.usedDisplay); }},
      {{"--display-silent"}, "no reply to ui CQryInfo"},
      {{"--no-reply", "ui-end"}, "no reply to ui CReqEnd"},
      {{"--nak", "ui-begin"},
       "ok",
       [](const CSimCore& core, const SRoadResult&) {
         // Only a begin event fails this; an empty history passes too.
         for (const Sim::CSimDisplay::SEvent& e : core.GetDisplay().GetHistory())
           EXPECT_NE(e.type, Sim::CSimDisplay::SEvent::EType::kBegin) << "a refused begin takes nothing over";
       }},
      {{"--display-elements", "none"},
       "ok",
       [](const CSimCore& core, const SRoadResult&) { EXPECT_TRUE(core.GetDisplay().GetHistory().empty()); }},
      {{"--erase-unit", "0"}, "erase unit 0"},
      {{"--info-no-region"}, "memory information without a region"},
      {{"--report-os", "1.09:12"}, "version after the update v1.09 build 12, image v1.08 build 176"},
      {{"--start-mode", "update"},
       "ok",
       [](const CSimCore&, const SRoadResult& r) { EXPECT_FALSE(r.rebootedIntoUpdate); }},
      {{"--erase-unit", "4096"}, "ok", [](const CSimCore&, const SRoadResult& r) { EXPECT_EQ(r.erases, 24 + 4); }},
      {{"--link", "din", "--processing-delay-us", "2000"}, "ok"},
  };
  for (const SFaultCase& c : cases) {
    std::string name;
    for (const std::string& o : c.options) name += o + " ";
    SCOPED_TRACE(name);
    // These pointers lead into the strings of c.options, which outlive the parse because the table
    // is const and stays in scope.
    std::vector<const char*> argv = {"trelm-drum-sim"};
    for (const std::string& o : c.options) argv.push_back(o.c_str());
    Sim::CSimConfig config;
    std::string error;
    // A failed ASSERT leaves the whole test, so the remaining cases do not run; a failed EXPECT
    // further down lets them go on.
    ASSERT_EQ(Sim::ParseSimOptions(static_cast<int>(argv.size()), argv.data(), config, error), Sim::EParseResult::kOk)
        << error;
    // Clock, core and tool are new for each case, so counters and message numbers start afresh.
    // The clock is declared first and so destroyed last, after the two that were built on it.
    Sim::CManualClock clock;
    Sim::CSimCore core(config, clock);
    SimTest::CScriptedTool tool(core, clock);
    Sim::CSimImage image;
    ASSERT_TRUE(image.Parse(SimTest::MakeImage(SimTest::SampleSections()), error));
    const SRoadResult r = tool.RunUpdate(image);
    EXPECT_EQ(r.outcome, c.outcome);
    // Calling an empty std::function throws, hence the test for cases without a check of their
    // own.
    if (c.more) c.more(core, r);
  }
}

}  // namespace
