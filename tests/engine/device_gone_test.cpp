// The MIDI interface going away, state by state: the run stops at once with the text for that
// moment, the front ends learn kDisconnected once, nothing more is sent and no timeout of the
// engine, the transfer client or the display client fires afterwards.

#include <ostream>
#include <string>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace {

using State = CUpdateEngine::State;
using Fault = Sim::EFaultAction;
using Kind = Sim::ERequestKind;

// The texts below spell this name out again, so a new name has to be changed in all of them.
const std::string kName = "Trelm Drum MIDI 1";
const std::string kUnchanged =
    "ERROR: The MIDI interface 'Trelm Drum MIDI 1' was disconnected. The Trelm Drum was not changed. Reconnect the "
    "interface and start again.";
const std::string kBeforeReboot =
    "ERROR: The MIDI interface 'Trelm Drum MIDI 1' was disconnected before the update began. The Trelm Drum still "
    "runs its OS, unchanged. Reconnect the interface and run the update again.";
const std::string kInUpdateMode =
    "ERROR: The MIDI interface 'Trelm Drum MIDI 1' was disconnected during the update. Reconnect it and run the "
    "update again; the Trelm Drum stays in its update mode until then.";
const std::string kRestarting =
    "ERROR: The MIDI interface 'Trelm Drum MIDI 1' was disconnected while the Trelm Drum restarted into its new OS, "
    "before its version could be checked. Reconnect it and run the update again if the Trelm Drum does not start "
    "its new OS.";

struct SGoneCase {
  const char* moment;
  bool readVersionsFirst;   // false: the interface goes while the versions are read
  // nth counts from 1: a rule for kVersion with nth 2 leaves the first version request answered
  // and the second not. The test also waits for that many requests.
  Sim::SFaultRule silence;  // the request left unanswered, so the engine waits where the case wants it
  int32_t state;            // where the engine waits when the interface goes
  std::string text;
};

void PrintTo(const SGoneCase& c, std::ostream* os) { *os << c.moment; }

class EngineDeviceGone : public EngineFixture, public testing::WithParamInterface<SGoneCase> {};

TEST_P(EngineDeviceGone, StopsAtOnceWithTheTextForTheMoment) {
  const SGoneCase& c = GetParam();
  // Set before any request goes out, because the simulator reads its config when the first frame
  // arrives; after Connect it would be too late.
  instrument.config.faults = {c.silence};
  if (c.readVersionsFirst) Connect();
  // The other branch calls OnConnect bare, since Connect would pump until the engine is no longer
  // busy and so run past the moment this case has to catch.
  if (c.readVersionsFirst)
    ASSERT_TRUE(Start());
  else
    engine->OnConnect();
  // The state alone does not pin the moment: UE_CHECK_UPDATE_MODE serves the cases before and
  // after the reboot request, and UE_TRANSFERRING both erase and data. The request count tells
  // them apart and shows that the unanswered request has already gone out.
  ASSERT_TRUE(RunUntil(
      [&] {
        return engine->GetState() == c.state && instrument.Core().GetRequestCount(c.silence.kind) >= c.silence.nth;
      },
      kDeadlineMs, &port));
  // Read now, because the engine has no transfer client left after OnDeviceGone; it only words a
  // failure message below.
  const bool displayWasUsed = engine->GetTransferClient() && engine->GetTransferClient()->GetDisplayClient();

  port.SetConnected(false);
  engine->OnDeviceGone(kName);

  // Nothing is pumped between OnDeviceGone and these checks, so text, state and outcome must be
  // settled before that call returns.
  EXPECT_EQ(progress.status, c.text);
  EXPECT_EQ(engine->GetState(), State::UE_STOPPED);
  EXPECT_FALSE(engine->IsBusy());
  EXPECT_EQ(engine->GetTransferClient(), nullptr);
  EXPECT_EQ(progress.enabled.back(), false);
  ASSERT_EQ(CTestApp::Get().GetOutcomes().size(), 1u);
  EXPECT_EQ(CTestApp::Get().GetOutcomes()[0].kind, EOutcome::kDisconnected);
  EXPECT_EQ(CTestApp::Get().GetOutcomes()[0].text, c.text);

  // Past every timeout: nothing is sent and the text stays.
  const size_t sent = port.GetSent().size();
  // 3 x 150 = 450 ms, long enough for a timer left running to fire and send again or overwrite the
  // text.
  Pump(3 * kShortTimeoutMs);
  EXPECT_EQ(port.GetSent().size(), sent);
  EXPECT_EQ(progress.status, c.text) << (displayWasUsed ? "with the display client" : "");
  EXPECT_EQ(CTestApp::Get().GetOutcomes().size(), 1u);
}

// Version requests are counted over the whole run: the first comes before the reboot, the second
// after it, the third once the new OS starts. The names use the index because GoogleTest allows no
// spaces in them, and the moments have some.
INSTANTIATE_TEST_SUITE_P(
    Moments, EngineDeviceGone,
    testing::Values(
        SGoneCase{"while the versions are read",
                  false,
                  {Fault::kNoReply, Kind::kVersionSpec, 1},
                  State::UE_READ_OS_VERSION,
                  kUnchanged},
        SGoneCase{"before the reboot request",
                  true,
                  {Fault::kNoReply, Kind::kVersion, 1},
                  State::UE_CHECK_UPDATE_MODE,
                  kBeforeReboot},
        SGoneCase{"after the reboot request",
                  true,
                  {Fault::kNoReply, Kind::kVersion, 2},
                  State::UE_CHECK_UPDATE_MODE,
                  kInUpdateMode},
        SGoneCase{"while the protocols are asked",
                  true,
                  {Fault::kNoReply, Kind::kProtocol, 1},
                  State::UE_QUERY_PROTOCOLS,
                  kInUpdateMode},
        SGoneCase{"during the erase", true, {Fault::kNoReply, Kind::kErase, 2}, State::UE_TRANSFERRING, kInUpdateMode},
        SGoneCase{
            "during the transfer", true, {Fault::kNoReply, Kind::kXfrData, 3}, State::UE_TRANSFERRING, kInUpdateMode},
        SGoneCase{
            "while the new OS starts", true, {Fault::kNoReply, Kind::kVersion, 3}, State::UE_VERIFY, kRestarting}),
    [](const testing::TestParamInfo<SGoneCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(EngineFixture, GoneWhileIdleSaysSoAndUpdateSaysItAgain) {
  Connect();
  engine->OnDeviceGone(kName);
  EXPECT_EQ(progress.status, kUnchanged);
  EXPECT_EQ(progress.enabled.back(), false);
  // A loss during a run ends in UE_STOPPED; without a run the engine stays idle and only the text
  // and the disabled button change.
  EXPECT_EQ(engine->GetState(), State::UE_IDLE);
  // No run was under way: nothing has ended.
  EXPECT_TRUE(CTestApp::Get().GetOutcomes().empty());
}

TEST_F(EngineFixture, GoneAfterTheRunHasEndedKeepsItsText) {
  Connect();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(progress.status, "Update completed successfully.");
  // The count is kept rather than the last value, since a repeated call with the same value would
  // show only in the length.
  const size_t enables = progress.enabled.size();
  engine->OnDeviceGone(kName);
  EXPECT_EQ(progress.status, "Update completed successfully.");
  EXPECT_EQ(progress.enabled.size(), enables);  // "Done" stays pressable
  ASSERT_EQ(CTestApp::Get().GetOutcomes().size(), 1u);
  EXPECT_EQ(CTestApp::Get().GetOutcomes()[0].kind, EOutcome::kVerified);
}

}  // namespace
