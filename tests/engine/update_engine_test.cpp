// The update engine's state table against the simulated instrument: the version reading, every
// path of an update to its final text and state, the unexpected replies, and the timeouts.
// Every case ends with the engine no longer busy.

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <wx/log.h>

#include "tests/engine/engine_fixture.h"
#include "tests/support/update_road.h"

namespace {

using State = CUpdateEngine::State;
namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;
using Fault = Sim::EFaultAction;
using Kind = Sim::ERequestKind;

// ---- reading the versions ---------------------------------------------------------------

// The simulated boot code always knows its own version: these replies are delivered by hand.
const Frame kOSKnown = Replies::RpyVersionSpec(Ctrl::kTargetOS, 107, 170);
// A known boot version is read without being shown, so these numbers appear in none of the
// expected texts.
const Frame kBootKnown = Replies::RpyVersionSpec(Ctrl::kTargetBoot, 100, 10);
// It names no target, so the same frame can answer either query. The engine has to know from its
// own state whether the OS or the boot version is meant.
const Frame kUnknown = Replies::RpyVersionSpec(Ctrl::kTargetUnknown, Ctrl::kVersionUnknown, Ctrl::kVersionUnknown);

// One row: the two replies in the order they are delivered, and the texts expected in the order
// they are shown.
struct SVersionCase {
  const char* behaviour;
  Frame osReply;
  Frame bootReply;
  std::vector<std::string> texts;
};

// The case's name in test listings: stable, readable text instead of the bytes.
void PrintTo(const SVersionCase& c, std::ostream* os) { *os << c.behaviour; }

class EngineVersions : public EngineFixture, public testing::WithParamInterface<SVersionCase> {};

// The engine asks for the OS version, then for the boot version. An unknown answer to either
// changes the texts but must not keep the update from being enabled. The listener hears that the
// versions were read and gets no run outcome, since no update has run.
TEST_P(EngineVersions, ReadsOSAndBootThenEnablesUpdate) {
  // Has to come before OnConnect: the simulator answers a frame as soon as it is sent and would
  // reply to the first query itself.
  instrument.answering = false;
  engine->OnConnect();
  port.Deliver(GetParam().osReply);
  port.Deliver(GetParam().bootReply);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(engine->GetState(), State::UE_IDLE);
  EXPECT_EQ(CtrlLog(), (std::vector<std::string>{"QryVersionSpec(OS)", "QryVersionSpec(boot)"}));
  EXPECT_EQ(progress.texts, GetParam().texts) << GetParam().behaviour;
  // Comparing the whole list also rules out a second enabling or a disabling in between.
  EXPECT_EQ(progress.enabled, std::vector<bool>{true});
  EXPECT_EQ(CTestApp::Get().GetVersionsRead(), 1);
  EXPECT_TRUE(CTestApp::Get().GetOutcomes().empty());
}

// Version 107 is odd, so its build 170 is part of the text. With both versions unknown to
// different rows, each row shows which text belongs to which query.
INSTANTIATE_TEST_SUITE_P(Cases, EngineVersions,
                         testing::Values(SVersionCase{"both known: the current OS is shown",
                                                      kOSKnown,
                                                      kBootKnown,
                                                      {"Your current OS is v1.07, build 170."}},
                                         SVersionCase{"OS unknown: the boot version is still asked, no OS text",
                                                      kUnknown,
                                                      kBootKnown,
                                                      {"Connected, but unable to get OS version and build."}},
                                         SVersionCase{"boot unknown: its text, then the OS text",
                                                      kOSKnown,
                                                      kUnknown,
                                                      {"Connected, but unable to get boot version and build.",
                                                       "Your current OS is v1.07, build 170."}}));

// The four numbers differ from each other, so a swapped version, build or target would show. The
// build 176 is stored although the text leaves it out, 108 being an even version.
TEST_F(EngineFixture, StoresTheVersionsItRead) {
  instrument.config.osVersion = 108;
  instrument.config.osBuild = 176;
  instrument.config.bootVersion = 200;
  instrument.config.bootBuild = 5;
  Connect();
  EXPECT_EQ(engine->GetOSVersion(), 108);
  EXPECT_EQ(engine->GetOSBuild(), 176);
  EXPECT_EQ(engine->GetBootVersion(), 200);
  EXPECT_EQ(engine->GetBootBuild(), 5);
  EXPECT_EQ(progress.status, "Your current OS is v1.08.");
}

TEST_F(EngineFixture, UnknownOSVersionIsStoredAsFFFF) {
  // An instrument in update mode whose flash holds no OS cannot tell the OS version.
  instrument.config.expectImage = Sim::CSimImage();
  // An address equal to the flash size lies just past the last byte, so there is no OS to find
  // there.
  instrument.config.osAddress = instrument.config.flashSize;
  Connect();
  EXPECT_EQ(engine->GetOSVersion(), 0xFFFF);
  EXPECT_EQ(engine->GetOSBuild(), 0xFFFF);
}

// The last two digits follow the point, with a leading zero if needed, and the rest goes before
// it: 1234 gives 12.34, 108 gives 1.08 and 12 gives 0.12. Of the versions here only 109 is odd, so
// only its text names the build.
TEST(EngineFormatVersion, EvenVersionsShowNoBuildOddOnesDo) {
  EXPECT_EQ(CUpdateEngine::FormatVersion(108, 176), "v1.08");
  EXPECT_EQ(CUpdateEngine::FormatVersion(109, 12), "v1.09, build 12");
  EXPECT_EQ(CUpdateEngine::FormatVersion(100, 3), "v1.00");
  EXPECT_EQ(CUpdateEngine::FormatVersion(12, 66), "v0.12");
  EXPECT_EQ(CUpdateEngine::FormatVersion(1234, 7), "v12.34");
}

// ---- whole updates: every road to its end ------------------------------------------------

struct SUpdateCase {
  const char* behaviour;
  // Runs before Connect, because the simulator takes its configuration when the first frame
  // arrives.
  std::function<void(Sim::CSimConfig&)> setup;
  std::string text;
  int32_t state;
  // How many verified outcomes the listener has counted by the end: 1 for a completed update, 0
  // for a failed one.
  int succeeded;
  std::vector<std::string> ctrl;  // control requests after StartUpdate
};

void PrintTo(const SUpdateCase& c, std::ostream* os) { *os << c.behaviour; }

class EngineUpdate : public EngineFixture, public testing::WithParamInterface<SUpdateCase> {};

// Runs one update against the simulator as the row configures it, then compares the last text, the
// final state, the verified count and the control requests. The requests show how far the update
// got before it ended.
TEST_P(EngineUpdate, EndsInItsTextAndState) {
  GetParam().setup(instrument.config);
  Connect();
  // Connect has already caused the version reading. Its queries are counted here so that the
  // comparison below starts with the first request of the update.
  const size_t before = CtrlLog().size();
  ASSERT_TRUE(Start());
  EXPECT_TRUE(engine->IsBusy());
  ASSERT_TRUE(Settle()) << GetParam().behaviour << ": still busy in state " << engine->GetState();
  EXPECT_EQ(progress.status, GetParam().text) << GetParam().behaviour;
  EXPECT_EQ(engine->GetState(), GetParam().state) << GetParam().behaviour;
  EXPECT_EQ(CTestApp::Get().GetSucceeded(), GetParam().succeeded) << GetParam().behaviour;
  const std::vector<std::string> all = CtrlLog();
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), GetParam().ctrl)
      << GetParam().behaviour;
  // Nothing goes on after the end.
  const size_t sent = port.GetSent().size();
  // Three timeouts long, so that a timer still running after the end would fire and show up as
  // another frame or a changed text.
  Pump(3 * kShortTimeoutMs);
  EXPECT_EQ(port.GetSent().size(), sent);
  EXPECT_EQ(progress.status, GetParam().text);
}

// The first QryVersion finds out what is running, the second checks the mode after the reboot and
// the third verifies the restarted OS. The transfer takes place between QryProtocol and
// ReqReboot(OS); its messages belong to another protocol and do not appear in this list.
const std::vector<std::string> kFullRoad = {"QryVersion",  "ReqReboot(update)", "QryVersion",
                                            "QryProtocol", "ReqReboot(OS)",     "QryVersion"};

// The lists of control requests get shorter the earlier a row fails. Rows that fail after the
// transfer still show the full road, as the error is found in the reply to the last QryVersion or
// in its absence.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineUpdate,
    testing::Values(SUpdateCase{"an instrument in its OS is rebooted, updated, restarted and verified",
                                [](Sim::CSimConfig&) {}, "Update completed successfully.", State::UE_IDLE, 1,
                                kFullRoad},
                    SUpdateCase{"an instrument already in update mode gets no reboot request",
                                [](Sim::CSimConfig& c) { c.startMode = Sim::EMode::kUpdate; },
                                "Update completed successfully.",
                                State::UE_IDLE,
                                1,
                                {"QryVersion", "QryProtocol", "ReqReboot(OS)", "QryVersion"}},
                    SUpdateCase{"an instrument still in its OS after the reboot: no second reboot",
                                [](Sim::CSimConfig& c) { c.ignoreReboot = true; },
                                "ERROR: Synth is still not in update mode after reboot.",
                                State::UE_STOPPED,
                                0,
                                {"QryVersion", "ReqReboot(update)", "QryVersion"}},
                    SUpdateCase{"no image transfer protocol: no transfer starts",
                                [](Sim::CSimConfig& c) { c.offerImageTransfer = false; },
                                "ERROR: Instrument does not support IT-protocol.",
                                State::UE_STOPPED,
                                0,
                                {"QryVersion", "ReqReboot(update)", "QryVersion", "QryProtocol"}},
                    SUpdateCase{"the instrument stays in update mode after the restart",
                                [](Sim::CSimConfig& c) { c.stayInUpdateMode = true; },
                                "ERROR: Instrument did not boot into OS after update.", State::UE_STOPPED, 0,
                                kFullRoad},
                    SUpdateCase{"the restarted OS reports another version and build",
                                [](Sim::CSimConfig& c) {
                                  // The image carries v1.08, so 107 cannot pass the verification.
                                  // The error text gives the plain numbers, not the form with the
                                  // point.
                                  c.reportVersion = 107;
                                  c.reportBuild = 170;
                                },
                                "ERROR: Update seems to have failed. Device has version 107, build 170",
                                State::UE_STOPPED, 0, kFullRoad},
                    SUpdateCase{"the restarted OS reports the version with another build",
                                [](Sim::CSimConfig& c) {
                                  // The version matches the image here, so the build alone must be
                                  // enough to fail the verification, even though an even version
                                  // is shown without its build.
                                  c.reportVersion = 108;
                                  c.reportBuild = 177;
                                },
                                "ERROR: Update seems to have failed. Device has version 108, build 177",
                                State::UE_STOPPED, 0, kFullRoad},
                    SUpdateCase{"a failed transfer stops the engine",
                                [](Sim::CSimConfig& c) {
                                  // Leaves a data message unanswered in the middle of the
                                  // transfer. The engine must then stop without asking for the
                                  // restart, so ReqReboot(OS) is absent from the list.
                                  c.faults = {{Fault::kNoReply, Kind::kXfrData, 3}};
                                },
                                "ERROR: Timeout: No reply from synth",
                                State::UE_STOPPED,
                                0,
                                {"QryVersion", "ReqReboot(update)", "QryVersion", "QryProtocol"}},
                    SUpdateCase{"a refused erase stops the engine",
                                [](Sim::CSimConfig& c) {
                                  // The 4 is the status the refusal carries, and the error text
                                  // repeats it.
                                  c.faults = {{Fault::kNak, Kind::kErase, 0, 4}};
                                },
                                "ERROR: Erase failed (status 4).",
                                State::UE_STOPPED,
                                0,
                                {"QryVersion", "ReqReboot(update)", "QryVersion", "QryProtocol"}},
                    SUpdateCase{"a silent version query after the reboot times out",
                                [](Sim::CSimConfig& c) {
                                  // The second QryVersion is the one after the reboot. The first
                                  // is answered, otherwise no reboot would be requested.
                                  c.faults = {{Fault::kNoReply, Kind::kVersion, 2}};
                                },
                                "ERROR: Timeout: No reply from synth",
                                State::UE_STOPPED,
                                0,
                                {"QryVersion", "ReqReboot(update)", "QryVersion"}},
                    SUpdateCase{"a silent protocol query times out",
                                [](Sim::CSimConfig& c) {
                                  c.faults = {{Fault::kNoReply, Kind::kProtocol, 0}};
                                },
                                "ERROR: Timeout: No reply from synth",
                                State::UE_STOPPED,
                                0,
                                {"QryVersion", "ReqReboot(update)", "QryVersion", "QryProtocol"}},
                    SUpdateCase{"a silent verification query times out",
                                [](Sim::CSimConfig& c) {
                                  // The third QryVersion follows the restart. The transfer is
                                  // complete by then, yet without an answer the update does not
                                  // count as verified.
                                  c.faults = {{Fault::kNoReply, Kind::kVersion, 3}};
                                },
                                "ERROR: Timeout: No reply from synth", State::UE_STOPPED, 0, kFullRoad}),
    [](const testing::TestParamInfo<SUpdateCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(EngineFixture, VerifiedUpdateShowsTheRoadsTextsInOrder) {
  Connect();
  // Drops the text of the version reading, so that the list starts with the update's own texts.
  progress.texts.clear();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(progress.texts, kVerifiedUpdateTexts);
  EXPECT_FALSE(progress.gauge.empty());
}

// Checks the bytes themselves. The expected frames are written out instead of encoded, so a
// mistake in the codec cannot appear on both sides and cancel out.
TEST_F(EngineFixture, RebootRequestsCarryTheirTargetsOnTheWire) {
  Connect();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  // The two frames differ in the target byte, 4 for update mode and 0 for the OS, and so in the
  // check byte before the closing 0xF7.
  const Frame toUpdate = {0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x04, 0x04, 0x1B, 0xF7};
  const Frame toOS = {0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x04, 0x00, 0x3B, 0xF7};
  std::vector<Frame> reboots;
  for (const Frame& f : port.GetSent()) {
    // Byte 4 is the protocol and byte 6 the message id, here control and reboot. The size is
    // tested first so that neither index runs past a short frame.
    if (f.size() > 6 && f[4] == 7 && f[6] == 4) {
      reboots.push_back(f);
    }
  }
  // Comparing the whole list fixes the order too, and rules out a third reboot request.
  EXPECT_EQ(reboots, (std::vector<Frame>{toUpdate, toOS}));
}

struct SDisplayFlagCase {
  int displayVersion;  // 0: the display protocol is not offered
  bool display;
};

void PrintTo(const SDisplayFlagCase& c, std::ostream* os) {
  *os << "display flag " << (c.display ? "set" : "clear") << " for display version " << c.displayVersion;
}

class EngineDisplayFlag : public EngineFixture, public testing::WithParamInterface<SDisplayFlagCase> {};

// The flag must be set for version 1 and clear for the others, and the display may be queried just
// when it is set. The update itself succeeds either way, as it does not depend on the display.
TEST_P(EngineDisplayFlag, IsSetOnlyForDisplayProtocolVersionOne) {
  // Starting in update mode skips the reboot, which plays no part here.
  instrument.config.startMode = Sim::EMode::kUpdate;
  instrument.config.displayVersion = GetParam().displayVersion;
  Connect();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(engine->GetDisplayFlag(), GetParam().display);
  EXPECT_EQ(progress.status, "Update completed successfully.");
  EXPECT_EQ(CountSent<UI::CQryInfo>(port) > 0, GetParam().display);
}

// Version 2 is turned down like a missing display: a higher number is not taken as compatible with
// version 1.
INSTANTIATE_TEST_SUITE_P(Cases, EngineDisplayFlag,
                         testing::Values(SDisplayFlagCase{1, true}, SDisplayFlagCase{2, false},
                                         SDisplayFlagCase{0, false}));

// The simulated instrument never lists its display at version 0: that reply is delivered by hand.
TEST_F(EngineFixture, DisplayListedAtVersionZeroIsNotUsed) {
  instrument.config.startMode = Sim::EMode::kUpdate;
  Connect();
  // Switched off after Connect, so the simulator still answers the version reading and the replies
  // of the update come from the test.
  instrument.answering = false;
  ASSERT_TRUE(Start());
  // The 4 says that update mode is running, so the engine goes on to ask for the protocols instead
  // of requesting a reboot.
  port.Deliver(Replies::RpyVersion(4, 100, 10));
  // Protocol 2, the image transfer, at version 1 is enough to start transferring. Protocol 6 is
  // the display.
  port.Deliver(Replies::RpyProtocol({{2, 1}, {6, 0}}));
  // Shows that the protocol list has been handled. Without this the clear flag below could merely
  // be one that was not yet decided.
  ASSERT_EQ(engine->GetState(), State::UE_TRANSFERRING);
  EXPECT_FALSE(engine->GetDisplayFlag());
}

// ---- refusals of StartUpdate and LoadImage ------------------------------------------------

TEST_F(EngineFixture, LoadImageShowsTheCarriedOSVersion) {
  // Loading by itself puts the version in its own field and writes nothing to the status texts.
  EXPECT_TRUE(engine->LoadImage(image.data(), static_cast<uint32_t>(image.size())));
  EXPECT_EQ(progress.osText, "v1.08");
  EXPECT_TRUE(progress.texts.empty());
}

TEST_F(EngineFixture, InvalidImageShowsBothValidationTextsAndStopsNothing) {
  // A single missing byte is enough to make the image invalid.
  image.resize(image.size() - 1);
  EXPECT_FALSE(engine->LoadImage(image.data(), static_cast<uint32_t>(image.size())));
  const std::vector<std::string> texts = {"ERROR: Resource QRX-file does not validate.",
                                          "ERROR: Resource QRX-file does note validate."};
  EXPECT_EQ(progress.texts, texts);
  // With the versions read the engine is idle and connected, so the refusal of Start below is due
  // to the image.
  Connect();
  progress.texts.clear();
  EXPECT_FALSE(Start());
  EXPECT_EQ(progress.texts, texts);
  // A bad image is refused before anything begins: the engine stays idle instead of going to
  // UE_STOPPED, which it would not leave again.
  EXPECT_EQ(engine->GetState(), State::UE_IDLE);
  EXPECT_FALSE(engine->IsBusy());
  // The failed LoadImage and the failed Start together leave a single outcome.
  ASSERT_EQ(CTestApp::Get().GetOutcomes().size(), 1u);
  EXPECT_EQ(CTestApp::Get().GetOutcomes()[0].kind, EOutcome::kImageInvalid);
}

// With nobody answering, the OS version query stays open and holds the engine in
// UE_READ_OS_VERSION. The refusal must leave that query alone, so both the state and the busy flag
// are checked again afterwards.
TEST_F(EngineFixture, StartWhileNotIdleIsRefusedAndChangesNothing) {
  instrument.answering = false;
  engine->OnConnect();
  ASSERT_EQ(engine->GetState(), State::UE_READ_OS_VERSION);
  EXPECT_FALSE(Start());
  EXPECT_EQ(progress.status, "Cannot process files if not idle.");
  EXPECT_EQ(engine->GetState(), State::UE_READ_OS_VERSION);
  EXPECT_TRUE(engine->IsBusy());
}

TEST_F(EngineFixture, StartWithoutInstrumentConnectedIsRefused) {
  Connect();
  // The engine is still idle, so it is the missing connection that makes Start fail and not the
  // state.
  port.SetConnected(false);
  EXPECT_FALSE(Start());
  EXPECT_EQ(progress.status, "ERROR: No Trelm Drum connected.");
  EXPECT_EQ(engine->GetState(), State::UE_IDLE);
}

// Lets the first version query time out to reach UE_STOPPED, then tries both ways of starting
// something.
TEST_F(EngineFixture, StoppedEngineRefusesEverything) {
  instrument.answering = false;
  engine->OnConnect();
  ASSERT_TRUE(RunUntil([&] { return engine->GetState() == State::UE_STOPPED; }, kDeadlineMs, &port));
  EXPECT_EQ(progress.status, "ERROR: Timeout: No reply from synth");
  EXPECT_FALSE(Start());
  EXPECT_EQ(progress.status, "Cannot process files if not idle.");
  // A new connection does not revive a stopped engine either.
  engine->OnConnect();
  EXPECT_EQ(engine->GetState(), State::UE_STOPPED);
}

// ---- replies in states that do not expect them ------------------------------------------

struct SStrayCase {
  const char* behaviour;
  int32_t startState;  // UE_IDLE after the version reading, or UE_CHECK_UPDATE_MODE
  Frame reply;
  std::string text;  // empty: the status line keeps the earlier text
  int32_t state;
};

void PrintTo(const SStrayCase& c, std::ostream* os) { *os << c.behaviour; }

class EngineStray : public EngineFixture, public testing::WithParamInterface<SStrayCase> {};

// Delivers one reply the engine is not waiting for and looks at the state and the status line. The
// simulator is silenced after the version reading, so no other reply can interfere.
TEST_P(EngineStray, ReplyInAStateThatDoesNotExpectIt) {
  Connect();
  const std::string before = progress.status;
  instrument.answering = false;
  // Start sends a version query that stays unanswered, which holds the engine in
  // UE_CHECK_UPDATE_MODE.
  if (GetParam().startState == State::UE_CHECK_UPDATE_MODE) {
    ASSERT_TRUE(Start());
  }
  ASSERT_EQ(engine->GetState(), GetParam().startState);
  // The checks follow without running the event loop, so what they see is the effect of this reply
  // and not of a timeout.
  port.Deliver(GetParam().reply);
  EXPECT_EQ(engine->GetState(), GetParam().state) << GetParam().behaviour;
  // The earlier text was taken before Start, so in a row with no text of its own Start must have
  // left the status line alone as well.
  EXPECT_EQ(progress.status, GetParam().text.empty() ? before : GetParam().text) << GetParam().behaviour;
}

// The number in brackets is the state in which the reply arrived: 0 is UE_IDLE and 7 is
// UE_CHECK_UPDATE_MODE. A stray version or protocol reply stops the engine, while a stray
// CRpyVersionSpec changes neither state nor text.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineStray,
    testing::Values(SStrayCase{"CRpyVersion while idle", State::UE_IDLE, Replies::RpyVersion(0, 108, 176),
                               "Unexpected CRpyVersion message. State seems broken (0).", State::UE_STOPPED},
                    SStrayCase{"CRpyProtocol while idle", State::UE_IDLE, Replies::RpyProtocol({{2, 1}}),
                               "Unexpected CRpyProtocol message. State seems broken (0).", State::UE_STOPPED},
                    SStrayCase{"CRpyProtocol while the update mode is checked", State::UE_CHECK_UPDATE_MODE,
                               Replies::RpyProtocol({{2, 1}}),
                               "Unexpected CRpyProtocol message. State seems broken (7).", State::UE_STOPPED},
                    SStrayCase{"CRpyVersionSpec while idle is ignored", State::UE_IDLE,
                               Replies::RpyVersionSpec(0, 1, 2), "", State::UE_IDLE},
                    SStrayCase{"CRpyVersionSpec while the update mode is checked is ignored",
                               State::UE_CHECK_UPDATE_MODE, Replies::RpyVersionSpec(0, 1, 2), "",
                               State::UE_CHECK_UPDATE_MODE}),
    [](const testing::TestParamInfo<SStrayCase>& info) { return "Case" + std::to_string(info.index); });

// Ignoring the reply must not cancel the timer of the open query. If it did, the engine would stay
// busy and Settle would fail.
TEST_F(EngineFixture, StrayVersionSpecLeavesTheOutstandingTimeoutRunning) {
  Connect();
  instrument.answering = false;
  ASSERT_TRUE(Start());
  port.Deliver(Replies::RpyVersionSpec(0, 1, 2));
  ASSERT_EQ(engine->GetState(), State::UE_CHECK_UPDATE_MODE);
  // The query still runs into its timeout: the engine does not wait without end.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(progress.status, "ERROR: Timeout: No reply from synth");
  EXPECT_EQ(engine->GetState(), State::UE_STOPPED);
}

// The 1 in the text is UE_STOPPED, the state the timeout has left behind. A reply that would have
// been right a moment earlier now replaces the status text, but the engine stays stopped.
TEST_F(EngineFixture, LateReplyAfterTheTimeoutNamesStateOne) {
  Connect();
  instrument.answering = false;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(progress.status, "ERROR: Timeout: No reply from synth");
  port.Deliver(Replies::RpyVersion(4, 200, 5));
  EXPECT_EQ(progress.status, "Unexpected CRpyVersion message. State seems broken (1).");
  EXPECT_EQ(engine->GetState(), State::UE_STOPPED);
  // The front ends were told of the timeout once; the late text changes nothing for them.
  const std::vector<SRunOutcome>& outcomes = CTestApp::Get().GetOutcomes();
  // The late reply adds no second outcome, and the recorded one keeps the text of the timeout.
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].kind, EOutcome::kTimeout);
  EXPECT_EQ(outcomes[0].text, "ERROR: Timeout: No reply from synth");
}

// Calls the transfer's completion directly while the engine is idle. Even a reported success must
// not lead to the restart that follows a real transfer.
TEST_F(EngineFixture, TransferFinishedOutsideATransferStopsTheEngine) {
  Connect();
  engine->ITProtocolFinished(true);
  EXPECT_EQ(progress.status, "Unexpected ITProtocolFinished. State seems broken (0).");
  EXPECT_EQ(engine->GetState(), State::UE_STOPPED);
  EXPECT_EQ(CountSent<Ctrl::CReqReboot>(port), 0u);  // no restart requested
}

TEST_F(EngineFixture, VersionQueriesTimeOutAndStopTheEngine) {
  instrument.config.faults = {{Fault::kNoReply, Kind::kVersionSpec, 2}};  // the boot query, after the OS one
  engine->OnConnect();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(progress.status, "ERROR: Timeout: No reply from synth");
  EXPECT_EQ(engine->GetState(), State::UE_STOPPED);
  // The OS version was read, but with the boot query unanswered the update must not be enabled.
  EXPECT_TRUE(progress.enabled.empty());
  // Silence before the versions are read: nobody answers, which is not a broken update.
  EXPECT_EQ(CTestApp::Get().GetVersionsRead(), 0);
  ASSERT_EQ(CTestApp::Get().GetOutcomes().size(), 1u);
  // The status text is the same as for a timeout during an update. Only the kind separates the
  // two: kNoAnswer here, kTimeout once an update has been started.
  EXPECT_EQ(CTestApp::Get().GetOutcomes()[0].kind, EOutcome::kNoAnswer);
}

// Two codes are reported in the same state: 19 is ignored while idle, 2 stops the engine and is
// shown with its number and description.
TEST_F(EngineFixture, ErrorNotificationStopsUnlessIgnoredInItsState) {
  Connect();
  int status = 19;
  engine->OnError(status);
  EXPECT_EQ(engine->GetState(), State::UE_IDLE);
  status = 2;
  engine->OnError(status);
  EXPECT_EQ(progress.status, "CtrlProtocol::OnError 2 (Message CRC error)");
  EXPECT_EQ(engine->GetState(), State::UE_STOPPED);
}

TEST_F(EngineFixture, SecondUpdateAfterSuccessRunsAgainOnAFreshTransferClient) {
  Connect();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(progress.status, "Update completed successfully.");
  // There is no second Connect: a verified update leaves the engine idle and ready for the next
  // one.
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  EXPECT_EQ(progress.status, "Update completed successfully.");
  // Both runs end in the same text, so the count is what proves that the second one was verified
  // too.
  EXPECT_EQ(CTestApp::Get().GetSucceeded(), 2);
}

// Takes the engine as far as the transfer, because the image transfer and display clients are
// registered with the port by then, next to the engine itself. Destroying it at that point must
// remove all three.
TEST_F(EngineFixture, DestroyingTheEngineUnregistersItAndItsClients) {
  instrument.config.startMode = Sim::EMode::kUpdate;
  Connect();
  instrument.answering = false;
  ASSERT_TRUE(Start());
  port.Deliver(Replies::RpyVersion(4, 200, 5));
  // Both protocols are offered at version 1, so that the display client is in use as well.
  port.Deliver(Replies::RpyProtocol({{2, 1}, {6, 1}}));
  ASSERT_EQ(engine->GetState(), State::UE_TRANSFERRING);
  // The port hands out the dummy for a protocol without a handler. These two checks make sure
  // there is something to unregister.
  ASSERT_NE(port.GetHandler(2), Quor::Port::CProtocolDummy::Instance());
  ASSERT_NE(port.GetHandler(6), Quor::Port::CProtocolDummy::Instance());
  // Destroyed with a transfer under way and replies outstanding, which is when a client's timer
  // may still be running.
  engine.reset();
  EXPECT_EQ(port.GetHandler(7), Quor::Port::CProtocolDummy::Instance());
  EXPECT_EQ(port.GetHandler(2), Quor::Port::CProtocolDummy::Instance());
  EXPECT_EQ(port.GetHandler(6), Quor::Port::CProtocolDummy::Instance());
  // No timer of the destroyed clients fires afterwards.
  Pump(3 * kShortTimeoutMs);
}

// With verbose logging on (the application's --verbose), every state change and every text
// goes to the log.
class CCaptureLog : public wxLog {
public:
  std::vector<std::string> lines;

protected:
  // Takes the record before wx formats it, so each line is the bare message without a time stamp
  // and can be compared as a whole.
  void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override {
    lines.push_back(msg.ToStdString());
  }
};

// Runs a complete update with the log redirected and looks for a few lines from the engine and
// from its two clients.
TEST_F(EngineFixture, VerboseLoggingTracesStatesAndTexts) {
  auto* capture = new CCaptureLog;
  // wx returns the earlier target and leaves it to the caller, who has to put it back before
  // deleting the new one.
  wxLog* previous = wxLog::SetActiveTarget(capture);
  wxLog::SetVerbose(true);
  instrument.config.startMode = Sim::EMode::kUpdate;
  Connect();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  // Brings out messages wx may still be holding back, before the lines are read.
  wxLog::FlushActive();
  // The verbose flag and the log target are global to the program. Both are restored before the
  // checks, so later tests log as before.
  wxLog::SetVerbose(false);
  wxLog::SetActiveTarget(previous);
  // A copy, since the target that owns the lines is deleted next.
  const std::vector<std::string> lines = capture->lines;
  delete capture;
  // Looks for an exact whole line anywhere in the log; the order of the lines is not checked.
  auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("CUpdateEngine: state 0 -> 6"));
  EXPECT_TRUE(has("CUpdateEngine: state 10 -> 11"));
  EXPECT_TRUE(has("CUpdateEngine: Update completed successfully."));
  // Each class counts its own states, so the 11 here is not the engine's state 11 above.
  EXPECT_TRUE(has("CITProtocol: state 0 -> 11"));
  EXPECT_TRUE(has("CITProtocol: Sending update..."));
  EXPECT_TRUE(has("CUIProtocol: state 1 -> 2"));
}

}  // namespace
