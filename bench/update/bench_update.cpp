// The time of a whole update of the carried image against the simulated instrument, through
// the real MIDI stream and port over an in-process virtual device:
//   - with no link delay: the tool's own cost beside the fixed waits (2 x 500 ms after the
//     reboot requests, 2 x 50 ms after the sections' erases);
//   - over a 31,250-baud link: the time against the wire-time bound, i.e. every frame byte of
//     the run in each direction at 320 us (requests go one at a time, so the two directions
//     never overlap) plus the fixed waits. Target: at most 1.03 times the bound.
// And the transfer client's per-block path on its own (a data acknowledgement in, the next
// block and the display's progress value out), which must not allocate.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include "bench/support/allocation_counter.h"
#include "engine/os_image.h"
#include "engine/update_listener.h"
#include "hesk/port/port_midi.h"
#include "hesk/port/timeout_handler.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"
#include "sim/link_pacer.h"
#include "tests/support/recording_progress.h"
#include "tests/support/sim_rig.h"
#include "transfer/it_protocol.h"

namespace {

class CBenchApp : public wxAppConsole {};

// Counts the verified ends of the engine it listens to.
class CVerifiedCount : public IUpdateListener {
public:
  void VersionsRead() override {}
  void RunEnded(const SRunOutcome& outcome) override {
    if (outcome.kind == EOutcome::kVerified) ++verified;
  }
  int verified = 0;
};

constexpr double kFixedWaitsS = 2 * 0.500 + 2 * 0.050;
constexpr int kDeadlineMs = 300000;

struct SRunResult {
  bool ok = false;
  std::string error;
  double seconds = 0;
  uint64_t framesToInstrument = 0, bytesToInstrument = 0;
  uint64_t framesToHost = 0, bytesToHost = 0;
};

// One update from StartUpdate to the verified end; the versions are read before the clock runs.
SRunResult RunUpdate(Sim::ELink link, int index) {
  SRunResult result;
  Sim::CSimConfig config;
  config.link = link;
  config.eraseTimeMs = 0;  // the instrument's own erase time is not the tool's to measure
  CSimRig rig(config, "Trelm Drum bench " + std::to_string(index));
  if (!rig.HasStream() || !rig.Connect(kDeadlineMs) || rig.Engine().GetState() != CUpdateEngine::UE_IDLE) {
    result.error = "no connection to the simulator: " + rig.Progress().status;
    return result;
  }
  const Sim::SSimStats before = rig.Runner().WithCore([](Sim::CSimCore& core) { return core.GetStats(); });
  CVerifiedCount count;
  rig.Engine().SetListener(&count);
  wxStopWatch watch;
  const bool ended = rig.Update(kDeadlineMs);
  result.seconds = watch.TimeInMicro().ToDouble() / 1e6;
  rig.Runner().WaitUntilIdle(std::chrono::milliseconds(2000));
  const Sim::SSimStats after = rig.Runner().WithCore([](Sim::CSimCore& core) { return core.GetStats(); });
  result.framesToInstrument = after.framesIn - before.framesIn;
  result.bytesToInstrument = after.bytesIn - before.bytesIn;
  result.framesToHost = after.framesOut - before.framesOut;
  result.bytesToHost = after.bytesOut - before.bytesOut;
  rig.Engine().SetListener(nullptr);
  result.ok = ended && count.verified == 1;
  if (!result.ok) {
    result.error = "the update did not verify: " + rig.Progress().status;
  }
  return result;
}

void Report(benchmark::State& state, const SRunResult& r) {
  state.counters["frames_to_instrument"] = static_cast<double>(r.framesToInstrument);
  state.counters["bytes_to_instrument"] = static_cast<double>(r.bytesToInstrument);
  state.counters["frames_to_host"] = static_cast<double>(r.framesToHost);
  state.counters["bytes_to_host"] = static_cast<double>(r.bytesToHost);
  state.counters["update_s"] = r.seconds;
}

int g_run = 0;

// One whole update over the link, timed as the benchmark's iteration and reported; false (and
// the benchmark skipped with why) when it did not verify.
bool TimedUpdate(benchmark::State& state, Sim::ELink link, SRunResult& r) {
  r = RunUpdate(link, ++g_run);
  if (!r.ok) {
    state.SkipWithError(r.error.c_str());
    return false;
  }
  state.SetIterationTime(r.seconds);
  Report(state, r);
  return true;
}

// (a) No link delay: what is left beside the fixed waits is the tool's own overhead.
void BM_UpdateNoLinkDelay(benchmark::State& state) {
  for (auto _ : state) {
    SRunResult r;
    if (!TimedUpdate(state, Sim::ELink::kInstant, r)) return;
    state.counters["fixed_waits_s"] = kFixedWaitsS;
    state.counters["overhead_s"] = r.seconds - kFixedWaitsS;
  }
}
BENCHMARK(BM_UpdateNoLinkDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// (b) 31,250 baud: the time over the wire-time bound of the same run.
void BM_UpdateDinLink(benchmark::State& state) {
  for (auto _ : state) {
    SRunResult r;
    if (!TimedUpdate(state, Sim::ELink::kDin, r)) return;
    const double wire = static_cast<double>(r.bytesToInstrument + r.bytesToHost) * Sim::CLinkPacer::kDinUsPerByte / 1e6;
    const double bound = wire + kFixedWaitsS;
    state.counters["wire_s"] = wire;
    state.counters["bound_s"] = bound;
    state.counters["ratio_to_bound"] = r.seconds / bound;
    if (r.seconds / bound > 1.03) {
      state.SkipWithError("more than 1.03 times the wire-time bound");
    }
  }
}
BENCHMARK(BM_UpdateDinLink)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- the transfer client's per-block path -----------------------------------------------

// A port that keeps the last frame sent in a fixed array: sending allocates nothing.
class CNullPort : public Hesk::Port::CPortMIDI {
public:
  int Send(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer& buffer) override {
    lastLength = buffer.GetBitPos() / 8;
    ++frames;
    return -1;
  }
  uint32_t GetMaxMessageSize() const override { return 128; }
  uint32_t lastLength = 0;
  uint64_t frames = 0;
};

// The instrument's side, only to encode the replies once.
class CReplyIT : public Quor::Protocol::IT::CITBase {
public:
  explicit CReplyIT(Quor::Port::CPortBase* port) : CITBase(port, 1) {}
  // One empty handler per message, written as a list.
  // clang-format off
#define TRELM_IGNORE(M) \
  void On##M(Quor::Protocol::IT::C##M&) override {}
  TRELM_IGNORE(ReqUpdRefChecksum) TRELM_IGNORE(ReqChecksum) TRELM_IGNORE(ReqMemWrite) TRELM_IGNORE(ReqMemDump)
  TRELM_IGNORE(ReqReset) TRELM_IGNORE(ReqErase) TRELM_IGNORE(ReqXfrEnd) TRELM_IGNORE(ReqXfrData)
  TRELM_IGNORE(ReqXfrBegin) TRELM_IGNORE(QryInfo) TRELM_IGNORE(AckUpdRefChecksum) TRELM_IGNORE(RpyChecksum)
  TRELM_IGNORE(AckMemWrite) TRELM_IGNORE(AckMemDump) TRELM_IGNORE(AckReset) TRELM_IGNORE(AckErase)
  TRELM_IGNORE(AckXfrEnd) TRELM_IGNORE(AckXfrData) TRELM_IGNORE(AckXfrBegin) TRELM_IGNORE(RpyInfo)
#undef TRELM_IGNORE
  // clang-format on
};

class CReplyUI : public Quor::Protocol::UI::CUIBase {
public:
  explicit CReplyUI(Quor::Port::CPortBase* port) : CUIBase(port) {}
  void OnReqProgress(Quor::Protocol::UI::CReqProgress&) override {}
  void OnReqText(Quor::Protocol::UI::CReqText&) override {}
  void OnQryInfo(Quor::Protocol::UI::CQryInfo&) override {}
  void OnReqEnd(Quor::Protocol::UI::CReqEnd&) override {}
  void OnReqBegin(Quor::Protocol::UI::CReqBegin&) override {}
  void OnRpyInfo(Quor::Protocol::UI::CRpyInfo&) override {}
  void OnAckEnd(Quor::Protocol::UI::CAckEnd&) override {}
  void OnAckBegin(Quor::Protocol::UI::CAckBegin&) override {}
};

struct SFrame {
  uint8_t bytes[64];
  uint32_t length = 0;
};

SFrame Encode(Quor::Port::CMsgBase& msg) {
  SFrame f;
  Quor::Port::CMsgBuffer buffer(f.bytes, sizeof(f.bytes) * 8);
  f.length = msg.Encode(buffer);
  return f;
}

void Deliver(CNullPort& port, const SFrame& frame) {
  uint8_t copy[64];
  std::copy(frame.bytes, frame.bytes + frame.length, copy);
  Quor::Port::CMsgBuffer buffer(copy, frame.length * 8);
  port.Receive(buffer);
}

class CNullFinish : public IITFinish {
public:
  void ITProtocolFinished(bool) override {}
  void ITCodeSectionStarted(uint32_t) override {}
};

class CNullProgress : public IProgress {
public:
  void SetProgress(int) override {}
  void ShowError(const wxString&) override {}
  void ShowStatus(const wxString&) override {}
  void ShowOSText(const wxString&) override {}
  void EnableUpdate(bool) override {}
};

// Each block cancels and re-arms the reply timeout once; this measures what that costs on its
// own (the toolkit's timer allocates whenever it is stopped or started, so re-arming must not
// touch it while it runs).
class CBareTimeout : public Hesk::Port::CTimeoutHandler {
public:
  void OnTimeout() override {}
};

double TimerRearmAllocations() {
  CBareTimeout timeout;
  timeout.StartTimeout(20000);
  constexpr int kPairs = 1000;
  const uint64_t before = Bench::AllocationCount();
  for (int i = 0; i < kPairs; ++i) {
    timeout.StopTimeout();
    timeout.StartTimeout(20000);
  }
  const uint64_t after = Bench::AllocationCount();
  timeout.StopTimeout();
  return static_cast<double>(after - before) / kPairs;
}

// One data acknowledgement in, the gauge and the display's value set, the next 99-byte block
// encoded and sent, its timeout re-armed: per iteration. Fails when the timed loop allocates.
void BM_TransferBlockPath(benchmark::State& state) {
  namespace IT = Quor::Protocol::IT;
  namespace UI = Quor::Protocol::UI;
  CNullPort port;
  CReplyIT it(&port);
  CReplyUI ui(&port);
  IT::CRpyInfo info(&it);
  info.blocks[0].count = 1;
  info.blocks[0].regions[0].word3 = 1u << 30;  // one erase block for the whole section
  const SFrame infoFrame = Encode(info);
  IT::CAckErase erase(&it);
  const SFrame eraseFrame = Encode(erase);
  IT::CAckXfrBegin begin(&it);
  const SFrame beginFrame = Encode(begin);
  IT::CAckXfrData data(&it);
  const SFrame dataFrame = Encode(data);
  UI::CRpyInfo display(&ui);
  display.status = 0;
  display.count = 1;
  display.elements[0].second = 2;
  const SFrame displayInfoFrame = Encode(display);
  UI::CAckBegin displayBegin(&ui);
  displayBegin.status = 0;
  const SFrame displayBeginFrame = Encode(displayBegin);

  const uint32_t sectionSize = 99u * 200000u;
  std::vector<uint8_t> bytes(80 + sectionSize, 0x5A);
  const uint32_t header[20] = {0,          108,        176,        0,          sectionSize, 0xFFFFFFFF, 0xFFFFFFFF,
                               0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,  0xFFFFFFFF, 0xFFFFFFFF,
                               0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,  0xFFFFFFFF};
  for (int i = 0; i < 20; ++i) {
    for (int b = 0; b < 4; ++b) {
      bytes[i * 4 + b] = static_cast<uint8_t>(header[i] >> (24 - 8 * b));
    }
  }
  const COSImage image(bytes.data(), static_cast<uint32_t>(bytes.size()));
  CNullFinish finish;
  CNullProgress progress;
  std::vector<uint8_t> msgBuffer(128);
  std::unique_ptr<CITProtocol> client;
  uint64_t blocks = 0;
  uint64_t allocations = 0;

  auto restart = [&] {
    client.reset();
    client = std::make_unique<CITProtocol>(port, finish, progress, msgBuffer.data(), 128, true);
    port.RegisterProtocol(client.get());
    client->Start(image);
    Deliver(port, displayInfoFrame);
    Deliver(port, displayBeginFrame);
    Deliver(port, infoFrame);
    Deliver(port, eraseFrame);
    Deliver(port, beginFrame);
  };
  restart();
  for (auto _ : state) {
    if (client->GetState() != CITProtocol::kWaitXfrData) {
      state.PauseTiming();
      restart();
      state.ResumeTiming();
    }
    const uint64_t before = Bench::AllocationCount();
    Deliver(port, dataFrame);
    allocations += Bench::AllocationCount() - before;
    ++blocks;
  }
  client.reset();
  const double perBlock = blocks != 0 ? static_cast<double>(allocations) / blocks : 0.0;
  const double timer = TimerRearmAllocations();
  state.counters["allocations_per_block"] = perBlock;
  state.counters["timer_rearm_allocations"] = timer;
  state.counters["blocks_per_s"] = benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
  if (allocations != 0 || timer != 0.0) {
    state.SkipWithError("the per-block path allocated");
  }
}
BENCHMARK(BM_TransferBlockPath);

}  // namespace

int main(int argc, char** argv) {
  wxApp::SetInstance(new CBenchApp);
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    return 2;
  }
  wxConsoleEventLoop loop;
  wxEventLoopActivator active(&loop);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
