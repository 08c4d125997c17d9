// Whole updates of the carried image through the real MIDI stream and port, over the
// in-process virtual device of the simulated instrument: the healthy road with its frames,
// flash and display, and each of the simulator's faults ending in its text and state with the
// engine no longer busy.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "hesk/port/timeout_handler.h"
#include "sim/sim_image.h"
#include "tests/engine/support/test_app.h"
#include "tests/support/sim_rig.h"

namespace {

using State = CUpdateEngine::State;
using Sim::EFaultAction;
using Sim::ERequestKind;

// How long the engine waits for a reply in these tests. It has to stay well above the simulated
// reboot delay of 100 ms, or a healthy restart would end as a timeout; keeping it short matters
// because several fault cases wait it out in full.
constexpr int kTimeoutMs = 600;
// The limit for a whole Connect or Update. It lies far above the reply timeout, so that a run
// stopped by a timeout still settles before the test gives up.
constexpr int kDeadlineMs = 30000;

class SimUpdate : public testing::Test {
protected:
  // Both calls touch state that outlives a single test: the timeout duration is set through a
  // static function, and the listener is one shared CTestApp. The duration has to be set before a
  // test body builds its rig and starts waiting for replies.
  void SetUp() override {
    Hesk::Port::CTimeoutHandler::SetTestDuration(kTimeoutMs);
    CTestApp::Get().ResetSucceeded();
  }
  // Sets the shared duration back to 0, so the short timeout does not reach tests that run later
  // in the same process.
  void TearDown() override { Hesk::Port::CTimeoutHandler::SetTestDuration(0); }

  static Sim::CSimConfig Config() {
    Sim::CSimConfig config;
    config.rebootDelayMs = 100;
    config.eraseTimeMs = 5;  // the instrument's 250 ms would add 1.75 s to every update here
    return config;
  }
};

// Reads the simulator's counter through WithCore, the way these tests reach the core's state while
// the runner owns it. The kind is captured by value and the count is returned, so no reference to
// the core leaves the call.
uint32_t Count(CSimRig& rig, ERequestKind kind) {
  return rig.Runner().WithCore([kind](Sim::CSimCore& core) { return core.GetRequestCount(kind); });
}

// Follows one update from start to end, then checks it from three sides: what the tool shows, what
// the simulated flash holds, and which requests and display events the instrument saw. The exact
// counts mean that a repeated or skipped request fails the test even if the flash ends up right.
TEST_F(SimUpdate, CarriedImageIsInstalledAndVerified) {
  CSimRig rig(Config(), "Trelm Drum engine 1");
  rig.Engine().SetListener(&CTestApp::Get());
  ASSERT_TRUE(rig.HasStream());
  ASSERT_TRUE(rig.Image().IsLoaded());
  ASSERT_TRUE(rig.Engine().LoadImage(rig.Image().GetImageData(), rig.Image().GetImageSize()));
  EXPECT_EQ(rig.Progress().osText, "v1.08");
  ASSERT_TRUE(rig.Connect(kDeadlineMs));
  EXPECT_EQ(rig.Progress().status, "Your current OS is v1.07, build 170.");
  ASSERT_TRUE(rig.Update(kDeadlineMs));

  EXPECT_EQ(rig.Progress().status, "Update completed successfully.");
  EXPECT_EQ(rig.Engine().GetState(), State::UE_IDLE);
  EXPECT_EQ(CTestApp::Get().GetSucceeded(), 1);
  // The tool's own gauge ends at 99, while the instrument's display, checked further down, ends at
  // 100.
  EXPECT_EQ(rig.Progress().gauge.back(), 99);

  // The flash holds the image.
  Sim::CSimImage image;
  std::string error;
  // The same image bytes are parsed a second time by the simulator's own CSimImage, so the flash
  // comparison does not rest on the engine's reading of them.
  ASSERT_TRUE(image.Parse(
      std::vector<uint8_t>(rig.Image().GetImageData(), rig.Image().GetImageData() + rig.Image().GetImageSize()), error))
      << error;
  const auto compare = rig.Runner().WithCore([&](Sim::CSimCore& core) { return core.CompareWithImage(image); });
  EXPECT_TRUE(compare.match) << compare.text;

  // One information query; per section its erase blocks, one begin, its blocks, one end.
  EXPECT_EQ(Count(rig, ERequestKind::kItInfo), 1u);
  // Section 0 has 94456 bytes and reaches into a sixth block of 16 KiB, since five end at 81920;
  // the 14960 bytes of section 1 fit in one. A changed section size or erase unit changes these
  // numbers.
  EXPECT_EQ(Count(rig, ERequestKind::kErase), 6u + 1u);
  EXPECT_EQ(Count(rig, ERequestKind::kXfrBegin), 2u);
  // The counts agree with blocks of at most 99 bytes: 94456 bytes make 954 full blocks and one of
  // 10, and 14960 bytes make 151 full blocks and one of 11.
  EXPECT_EQ(Count(rig, ERequestKind::kXfrData), 955u + 152u);
  EXPECT_EQ(Count(rig, ERequestKind::kXfrEnd), 2u);
  // One reboot leads into update mode and one back into the OS.
  EXPECT_EQ(Count(rig, ERequestKind::kReboot), 2u);
  EXPECT_EQ(Count(rig, ERequestKind::kProtocol), 1u);
  EXPECT_EQ(Count(rig, ERequestKind::kVersionSpec), 2u);
  EXPECT_EQ(Count(rig, ERequestKind::kVersion), 3u);

  // The instrument's display: taken, "Erasing..." once, "Receiving..." per section, the
  // progress values, handed back.
  using EType = Sim::CSimDisplay::SEvent::EType;
  const auto history = rig.Runner().WithCore([](Sim::CSimCore& core) { return core.GetDisplay().GetHistory(); });
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.front().type, EType::kBegin);
  EXPECT_EQ(history.back().type, EType::kEnd);
  // The events are split by type, which keeps the order within the texts and within the values but
  // drops the order between the two.
  std::vector<std::string> texts;
  std::vector<int> values;
  for (const auto& e : history) {
    if (e.type == EType::kText) {
      texts.push_back(e.text);
    } else if (e.type == EType::kProgress) {
      values.push_back(e.value);
    }
  }
  // The texts are padded with spaces to 16 characters, so the comparison includes the padding.
  // "Erasing..." appears once although two sections are erased, whereas "Receiving..." comes once
  // for each section.
  EXPECT_EQ(texts, (std::vector<std::string>{"Erasing...      ", "Receiving...    ", "Receiving...    "}));
  // The sum follows the phases: the initial 0, five further values while erasing, then one
  // starting value plus one per data block for each section (955 + 1 and 152 + 1).
  ASSERT_EQ(values.size(), 1u + 5u + 956u + 153u);
  EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 7), (std::vector<int>{0, 4, 9, 15, 19, 24, 30}));
  // Index 6 holds the 30 that opens the first section's run, so its 956 values end at index 6 +
  // 955 with 100. The next index starts the second section, and the display goes back to 30 there.
  // The progress is therefore not monotonic over the whole update.
  EXPECT_EQ(values[6 + 955], 100);
  EXPECT_EQ(values[6 + 956], 30);
  EXPECT_EQ(values.back(), 100);
}

// One way to disturb the simulator and how the run must end. The setup function changes a fresh
// configuration before the rig is built.
struct SFaultCase {
  const char* behaviour;
  std::function<void(Sim::CSimConfig&)> setup;
  std::string text;
  int32_t state;
  EOutcome outcome;  // what the front ends are told, once
};

// The case's name in test listings: stable, readable text instead of the bytes.
void PrintTo(const SFaultCase& c, std::ostream* os) { *os << c.behaviour; }

// Builds a rule that hits one request of the given kind. Counting starts at 1: the rule for
// kXfrEnd with nth 2 hits the last of the two transfer ends. The status matters for refusals,
// where cases pass their own value to find it again in the error text, such as 3 in "Erase failed
// (status 3)."
Sim::SFaultRule Rule(EFaultAction action, ERequestKind kind, uint32_t nth, uint16_t status = 1) {
  Sim::SFaultRule rule;
  rule.action = action;
  rule.kind = kind;
  rule.nth = nth;
  rule.status = status;
  return rule;
}

// Takes the parameter through WithParamInterface because SimUpdate already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class SimFault : public SimUpdate, public testing::WithParamInterface<SFaultCase> {};

TEST_P(SimFault, EndsInItsTextAndStateAndTheEngineIsNotBusy) {
  Sim::CSimConfig config = Config();
  GetParam().setup(config);
  CSimRig rig(config, "Trelm Drum engine " + std::to_string(GetParam().state) + GetParam().text.substr(0, 8));
  rig.Engine().SetListener(&CTestApp::Get());
  ASSERT_TRUE(rig.HasStream());
  // Success here means that the engine has settled, not that the instrument answered well: the
  // cases that fail at connect pass this line too and are judged by the checks below.
  ASSERT_TRUE(rig.Connect(kDeadlineMs)) << GetParam().behaviour;
  // A fault at connect leaves the engine in UE_STOPPED, and no update is started then. All other
  // cases are idle at this point and meet their fault during the update.
  if (rig.Engine().GetState() == State::UE_IDLE) {
    ASSERT_TRUE(rig.Update(kDeadlineMs)) << GetParam().behaviour << ": busy in " << rig.Engine().GetState();
  }
  EXPECT_EQ(rig.Progress().status, GetParam().text) << GetParam().behaviour;
  EXPECT_EQ(rig.Engine().GetState(), GetParam().state) << GetParam().behaviour;
  EXPECT_FALSE(rig.Engine().IsBusy());
  const std::vector<SRunOutcome>& outcomes = CTestApp::Get().GetOutcomes();
  // Exactly one outcome may be reported for each run, whether it failed at connect or later. A
  // second report, for example from a late timeout after a refusal, would fail here, before the
  // first outcome is compared.
  ASSERT_EQ(outcomes.size(), 1u) << GetParam().behaviour;
  EXPECT_EQ(outcomes[0].kind, GetParam().outcome) << GetParam().behaviour;
  EXPECT_EQ(outcomes[0].text.utf8_string(), GetParam().text) << GetParam().behaviour;
  // Whatever went wrong, the tool kept to the protocol (a display it was refused stays alone).
  EXPECT_EQ(rig.Runner().WithCore([](Sim::CSimCore& core) { return core.GetStats().protocolViolations; }), 0u)
      << GetParam().behaviour;
}

const char* const kTimeout = "ERROR: Timeout: No reply from synth";
const char* const kSuccess = "Update completed successfully.";

// The cases fall into groups. One lost reply ends the run as a timeout, even in the middle of the
// data, and a reply with a bad checksum or another maker's id counts as lost. A lost reply at
// connect gives kNoAnswer, during the update kTimeout. A refusal stops the run with the text of
// its step, and a wrong reply type ends as kInternal with the state number in its text. Display
// faults are different: the update completes without the display.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimFault,
    testing::Values(
        SFaultCase{
            "a reboot into update mode that comes back in the OS", [](Sim::CSimConfig& c) { c.ignoreReboot = true; },
            "ERROR: Synth is still not in update mode after reboot.", State::UE_STOPPED, EOutcome::kNotInUpdateMode},
        SFaultCase{"no image transfer protocol", [](Sim::CSimConfig& c) { c.offerImageTransfer = false; },
                   "ERROR: Instrument does not support IT-protocol.", State::UE_STOPPED, EOutcome::kNoTransferProtocol},
        SFaultCase{"a restart that comes back in update mode", [](Sim::CSimConfig& c) { c.stayInUpdateMode = true; },
                   "ERROR: Instrument did not boot into OS after update.", State::UE_STOPPED, EOutcome::kVerifyFailed},
        SFaultCase{"an OS that reports the old version",
                   [](Sim::CSimConfig& c) {
                     // These are the values the instrument had before the update, 1.07 build 170,
                     // while the image carries 1.08. The transfer itself succeeds, and only the
                     // check after the restart can notice the difference. The error text shows the
                     // plain number 107, not "v1.07".
                     c.reportVersion = 107;
                     c.reportBuild = 170;
                   },
                   "ERROR: Update seems to have failed. Device has version 107, build 170", State::UE_STOPPED,
                   EOutcome::kVerifyFailed},
        SFaultCase{"never back from the reboot into update mode",
                   [](Sim::CSimConfig& c) { c.hang = Sim::EHang::kUpdate; }, kTimeout, State::UE_STOPPED,
                   EOutcome::kTimeout},
        SFaultCase{"never back from the restart into the OS", [](Sim::CSimConfig& c) { c.hang = Sim::EHang::kOS; },
                   kTimeout, State::UE_STOPPED, EOutcome::kTimeout},
        SFaultCase{"memory information without a region", [](Sim::CSimConfig& c) { c.infoNoRegion = true; },
                   "ERROR: Instrument reported no flash memory.", State::UE_STOPPED, EOutcome::kRefused},
        SFaultCase{"an erase unit of 64 KiB puts both carried sections into one block",
                   [](Sim::CSimConfig& c) { c.eraseUnit = 65536; },
                   "ERROR: Image sections 0 and 1 share an erase block of the instrument (65536 bytes).",
                   State::UE_STOPPED, EOutcome::kImageInvalid},
        SFaultCase{
            "a lost erase acknowledgement",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNoReply, ERequestKind::kErase, 3)); },
            kTimeout, State::UE_STOPPED, EOutcome::kTimeout},
        SFaultCase{
            "a lost data acknowledgement",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNoReply, ERequestKind::kXfrData, 500)); },
            kTimeout, State::UE_STOPPED, EOutcome::kTimeout},
        SFaultCase{
            "a data acknowledgement with a bad checksum is dropped",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kBadChecksum, ERequestKind::kXfrData, 5)); },
            kTimeout, State::UE_STOPPED, EOutcome::kTimeout},
        SFaultCase{
            "a version reply from another maker is dropped",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kBadMaker, ERequestKind::kVersion, 1)); },
            kTimeout, State::UE_STOPPED, EOutcome::kTimeout},
        SFaultCase{
            "an unanswered OS version query at connect",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNoReply, ERequestKind::kVersionSpec, 1)); },
            kTimeout, State::UE_STOPPED, EOutcome::kNoAnswer},
        SFaultCase{"a refused erase",
                   [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNak, ERequestKind::kErase, 2, 3)); },
                   "ERROR: Erase failed (status 3).", State::UE_STOPPED, EOutcome::kRefused},
        SFaultCase{"a refused transfer begin",
                   [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNak, ERequestKind::kXfrBegin, 1)); },
                   "ERROR: Unable to initiate data transfer.", State::UE_STOPPED, EOutcome::kRefused},
        SFaultCase{
            "a refused data block",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNak, ERequestKind::kXfrData, 100, 2)); },
            "ERROR: Data transfer failed (status 2).", State::UE_STOPPED, EOutcome::kRefused},
        SFaultCase{
            "a refused transfer end",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNak, ERequestKind::kXfrEnd, 2, 4)); },
            "ERROR: Ending the data transfer failed (status 4).", State::UE_STOPPED, EOutcome::kRefused},
        SFaultCase{
            "a transfer begin acknowledgement in place of an erase acknowledgement",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kWrongReply, ERequestKind::kErase, 1)); },
            "Unexpected CAckXfrBegin message. State seems broken (10).", State::UE_STOPPED, EOutcome::kInternal},
        SFaultCase{
            "a protocol reply in place of the version reply",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kWrongReply, ERequestKind::kVersion, 1)); },
            "Unexpected CRpyProtocol message. State seems broken (7).", State::UE_STOPPED, EOutcome::kInternal},
        SFaultCase{
            "a version reply in place of the protocol reply",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kWrongReply, ERequestKind::kProtocol, 1)); },
            "Unexpected CRpyVersion message. State seems broken (10).", State::UE_STOPPED, EOutcome::kInternal},
        SFaultCase{"a version reply in place of the OS version reply at connect",
                   [](Sim::CSimConfig& c) {
                     // The first query of this kind is sent at connect, so the engine stops there
                     // and the test body skips the update.
                     c.faults.push_back(Rule(EFaultAction::kWrongReply, ERequestKind::kVersionSpec, 1));
                   },
                   "Unexpected CRpyVersion message. State seems broken (6).", State::UE_STOPPED, EOutcome::kInternal},
        SFaultCase{"a silent display: the update goes on without it",
                   [](Sim::CSimConfig& c) { c.displaySilent = true; }, kSuccess, State::UE_IDLE, EOutcome::kVerified},
        SFaultCase{"a refused display information query",
                   [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNak, ERequestKind::kUiInfo, 1)); },
                   kSuccess, State::UE_IDLE, EOutcome::kVerified},
        SFaultCase{"a refused display take-over: the update goes on without the display",
                   [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNak, ERequestKind::kUiBegin, 1)); },
                   kSuccess, State::UE_IDLE, EOutcome::kVerified},
        SFaultCase{
            "a lost display begin acknowledgement",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNoReply, ERequestKind::kUiBegin, 1)); },
            kSuccess, State::UE_IDLE, EOutcome::kVerified},
        SFaultCase{
            "a lost display end acknowledgement",
            [](Sim::CSimConfig& c) { c.faults.push_back(Rule(EFaultAction::kNoReply, ERequestKind::kUiEnd, 1)); },
            kSuccess, State::UE_IDLE, EOutcome::kVerified},
        SFaultCase{"no display offered", [](Sim::CSimConfig& c) { c.displayVersion = 0; }, kSuccess, State::UE_IDLE,
                   EOutcome::kVerified},
        SFaultCase{"an instrument that starts in update mode",
                   [](Sim::CSimConfig& c) { c.startMode = Sim::EMode::kUpdate; }, kSuccess, State::UE_IDLE,
                   EOutcome::kVerified},
        SFaultCase{"clock, active sensing, notes and other makers' SysEx all along",
                   [](Sim::CSimConfig& c) { c.noise = true; }, kSuccess, State::UE_IDLE, EOutcome::kVerified}),
    [](const testing::TestParamInfo<SFaultCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
