// detect in-process: the virtual instrument among a silent device and one that echoes whatever
// it gets, on virtual MIDI devices, in the console event loop of wx base. Also how a typed or
// saved port name finds its entry, as the "MIDI Interfaces" dialog matches it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "run/detector.h"
#include "hesk/midi/device_list.h"
#include "platform/midi/virtual/virtual_midi.h"
#include "sim/sim_virtual.h"
#include "tests/midi/wx_test_loop.h"

namespace {

using Hesk::MIDI::EDeviceSide;
using Hesk::MIDI::ListDeviceNames;

// The detector tests register the virtual devices they need and call Detect, which sweeps whatever
// is registered at that moment and copies the outcome into an SDetection. Devices must therefore
// exist before that call and stay alive through it, and a leftover one would upset the expected
// counts. The tests then compare described instruments, loops, shared inputs, dropped replies and
// elapsed time. kWaitMs is the wait handed to the detector, in milliseconds; the time bounds and
// the slow instrument's delay are computed from it, so they follow when it changes. The last two
// tests check name matching and listing without a detector.
constexpr int kWaitMs = 300;

// Other makers' devices: one that answers nothing, one that sends back all it gets.
struct SOtherDevices {
  // A virtual device is listed as an input and as an output under the same name, so these two add
  // two outputs, and two waits, to a sweep.
  Platform::Midi::CVirtualDevice silent{"Silent Synth"};
  Platform::Midi::CVirtualDevice echo{"Echo Box"};
  std::atomic<int> echoed{0};
  SOtherDevices() {
    // Sending back from inside the receiver makes a query return on the input of the same name,
    // where the detector must tell it from a reply. The counter is atomic, so the receiver and the
    // test may touch it from different threads.
    echo.SetReceiver([this](const uint8_t* bytes, size_t length) {
      echo.Deliver(bytes, length);
      ++echoed;
    });
  }
};

// The outcome of one sweep, held by value because the detector is local to Detect and gone when
// the tests look. If the sweep never reports, done stays false and the lists stay empty.
struct SDetection {
  std::vector<SInstrument> found;
  std::vector<SLoop> loops;
  bool done = false;
  double seconds = 0;
  size_t outputs = 0;
  size_t dropped = 0;
  wxArrayString shared;
};

SDetection Detect() {
  SDetection result;
  // The outputs are listed once, so that the count in the time bounds belongs to the very list the
  // detector sweeps.
  const wxArrayString outputs = ListDeviceNames(EDeviceSide::Output);
  result.outputs = outputs.size();
  CDetector detector(ListDeviceNames(EDeviceSide::Input), outputs, kWaitMs);
  const auto t0 = std::chrono::steady_clock::now();
  // The callback captures locals by reference, which holds because Detect does not return before
  // the pump below ends. It sets done last, after everything else has been copied.
  detector.Start([&](const std::vector<SInstrument>& found) {
    result.found = found;
    result.loops = detector.GetLoops();
    result.dropped = detector.GetDroppedReplies();
    result.shared = detector.GetSharedInputs();
    result.done = true;
  });
  // Gives up after 20 seconds, so a sweep that never finishes fails a test instead of hanging it.
  TestSupport::PumpUntil([&] { return result.done; }, 20000);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return result;
}

// Sorted, so that the tests do not depend on the order in which instruments were found: 'Trelm
// Drum A' comes before 'Trelm Drum B', and v1.07 before v1.08.
std::vector<std::string> Texts(const std::vector<SInstrument>& found) {
  std::vector<std::string> texts;
  for (const SInstrument& one : found) texts.push_back(DescribeInstrument(one).utf8_string());
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Keeps the simulator's log lines. The sink captures this object, so a SimLog must be declared
// before the simulator that writes to it and so outlive it. The mutex lets lines arrive while
// Requests makes its copy.
class SimLog {
public:
  Sim::CSimCore::LogSink Sink() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.push_back(line);
    };
  }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> requests;
    // A line with an arrow pairs a request with its reply; other log lines are left out of the
    // count.
    for (const std::string& line : m_lines) {
      if (line.find(" -> ") != std::string::npos) requests.push_back(line);
    }
    return requests;
  }

private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

TEST(Detector, FindsTheInstrumentAmongSilentAndEchoingDevicesWithTheVersionQueryAlone) {
  SOtherDevices others;
  SimLog log;
  Sim::CSimVirtual sim("Trelm Drum", Sim::CSimConfig(), log.Sink());
  const SDetection d = Detect();
  ASSERT_TRUE(d.done);
  ASSERT_EQ(d.found.size(), 1u);
  EXPECT_EQ(DescribeInstrument(d.found[0]), "Trelm Drum on in 'Trelm Drum' / out 'Trelm Drum': OS v1.07, build 170");
  EXPECT_EQ(d.found[0].running, 0);
  EXPECT_GT(others.echoed.load(), 0) << "the echoing device got no query to send back";
  // The echo is named for what it is; the silent device is no loop.
  ASSERT_EQ(d.loops.size(), 1u);
  EXPECT_EQ(DescribeLoop(d.loops[0]),
            "MIDI in 'Echo Box' returns what is sent to 'Echo Box': a MIDI loop, not an instrument");
  // Asked once in the sweep and once more, alone, to confirm: the version query and nothing else.
  const std::vector<std::string> requests = log.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests)
    EXPECT_NE(request.find("ctrl CQryVersion -> CRpyVersion"), std::string::npos) << request;
  EXPECT_EQ(d.dropped, 0u);
  // Three outputs at 300 ms give 0.9 s, so the limit here is 10.9 s; the ten seconds are slack for
  // the confirming query and a busy machine.
  EXPECT_LT(d.seconds, d.outputs * kWaitMs / 1000.0 + 10.0);
}

TEST(Detector, SaysWhichSoftwareAnswersWhenTheInstrumentRunsItsUpdateMode) {
  Sim::CSimConfig config;
  config.startMode = Sim::EMode::kUpdate;
  Sim::CSimVirtual sim("Trelm Drum", config);
  const SDetection d = Detect();
  ASSERT_EQ(d.found.size(), 1u);
  // The running code tells the two kinds of software apart: 4 here, against 0 for the OS in the
  // test above.
  EXPECT_EQ(d.found[0].running, 4);
  EXPECT_NE(DescribeInstrument(d.found[0]).find("': update mode v"), wxString::npos) << DescribeInstrument(d.found[0]);
}

TEST(Detector, FindsNothingWhenOnlyOtherDevicesAreThereWithinItsBound) {
  SOtherDevices others;
  const SDetection d = Detect();
  ASSERT_TRUE(d.done);
  EXPECT_TRUE(d.found.empty());
  EXPECT_EQ(d.outputs, 2u);
  // With no instrument to find, both outputs still get their full wait: 2 × 300 ms is 0.6 s, and
  // the factor 0.9 lowers the floor to 0.54 s.
  EXPECT_GE(d.seconds, 2 * kWaitMs / 1000.0 * 0.9);
  EXPECT_LT(d.seconds, 2 * kWaitMs / 1000.0 + 10.0);
}

TEST(Detector, PairsEachOfTwoInstrumentsWithItsOwnPorts) {
  Sim::CSimConfig other;
  other.osVersion = 108;
  other.osBuild = 176;
  Sim::CSimVirtual first("Trelm Drum A", Sim::CSimConfig());
  Sim::CSimVirtual second("Trelm Drum B", other);
  SOtherDevices others;
  const SDetection d = Detect();
  ASSERT_EQ(d.found.size(), 2u);
  const std::vector<std::string> texts = Texts(d.found);
  // Each instrument answers on an input of its own, so no input counts as shared.
  EXPECT_TRUE(d.shared.empty());
  EXPECT_EQ(texts[0], "Trelm Drum on in 'Trelm Drum A' / out 'Trelm Drum A': OS v1.07, build 170");
  EXPECT_EQ(texts[1], "Trelm Drum on in 'Trelm Drum B' / out 'Trelm Drum B': OS v1.08");
}

// Two instruments behind one device, as through a MIDI thru box and a merger: what is sent to
// the device reaches both, and both answer on its one input.
class CMergedPair {
public:
  // The runners' output lambdas use m_device, which is constructed after them. They only capture
  // this here, and nothing is fed to the runners until the receiver is set in the body.
  CMergedPair(const std::string& name, const Sim::CSimConfig& first, const Sim::CSimConfig& second)
      : m_first(first, [this](const uint8_t* f, size_t n) { m_device.Deliver(f, n); }),
        m_second(second, [this](const uint8_t* f, size_t n) { m_device.Deliver(f, n); }),
        m_device(name) {
    m_device.SetReceiver([this](const uint8_t* bytes, size_t length) {
      m_first.Feed(bytes, length);
      m_second.Feed(bytes, length);
    });
  }
  // Members are destroyed in reverse order, the device first. The runners are therefore stopped
  // here, while the device they deliver to still exists.
  ~CMergedPair() {
    m_first.Stop();
    m_second.Stop();
    m_device.SetReceiver(nullptr);
  }

private:
  Sim::CSimRunner m_first;
  Sim::CSimRunner m_second;
  Platform::Midi::CVirtualDevice m_device;
};

TEST(Detector, NamesEveryInstrumentThatAnswersOneQueryOnOneInput) {
  Sim::CSimConfig newer;
  newer.osVersion = 108;
  newer.osBuild = 176;
  const struct {
    const char* what;
    Sim::CSimConfig second;
    std::vector<std::string> texts;
  } cases[] = {
      {"different versions",
       newer,
       {"Trelm Drum on in 'Merge Box' / out 'Merge Box': OS v1.07, build 170 (one of 2 instruments that answer on "
        "this input)",
        "Trelm Drum on in 'Merge Box' / out 'Merge Box': OS v1.08 (one of 2 instruments that answer on "
        "this input)"}},
      // Alike in every answer, still two: two replies came to one query.
      {"the same version",
       Sim::CSimConfig(),
       {"Trelm Drum on in 'Merge Box' / out 'Merge Box': OS v1.07, build 170 (one of 2 instruments that answer on "
        "this input)",
        "Trelm Drum on in 'Merge Box' / out 'Merge Box': OS v1.07, build 170 (one of 2 instruments that answer on "
        "this input)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built inside the loop, so that one case's device is gone before the next registers the same
    // name.
    CMergedPair pair("Merge Box", Sim::CSimConfig(), c.second);
    const SDetection d = Detect();
    ASSERT_TRUE(d.done);
    EXPECT_EQ(Texts(d.found), c.texts);
    // One entry for the input, although two instruments answer on it.
    ASSERT_EQ(d.shared.size(), 1u);
    EXPECT_EQ(d.shared[0], "Merge Box");
    // Both replies came within the wait and were credited, so neither counts as dropped.
    EXPECT_EQ(d.dropped, 0u);
  }
}

TEST(Detector, AReplyAfterItsOutputsWaitIsNeverCreditedToTheNextOutput) {
  // Answers half a wait after its wait has ended: while the next output is asked.
  Sim::CSimConfig slow;
  // 300 × 1500 is 450000 µs, or 450 ms: the first wait ends at 300 ms and the reply falls 150 ms
  // into the second.
  slow.processingDelayUs = kWaitMs * 1500;
  Sim::CSimVirtual sim("Slow Drum", slow);
  Platform::Midi::CVirtualDevice silent("Silent Synth");
  const wxArrayString outputs = ListDeviceNames(EDeviceSide::Output);
  ASSERT_EQ(outputs.size(), 2u);
  ASSERT_EQ(outputs[0], "Slow Drum") << "the slow instrument must be asked first for its reply to come late";
  const SDetection d = Detect();
  ASSERT_TRUE(d.done);
  for (const SInstrument& one : d.found) EXPECT_NE(one.outName, "Silent Synth") << DescribeInstrument(one);
  EXPECT_TRUE(d.found.empty());
  // The late reply is counted rather than silently lost, which also shows that it did arrive
  // during the sweep.
  EXPECT_GE(d.dropped, 1u);
  EXPECT_TRUE(d.shared.empty());
}

TEST(Detector, WithoutAnyDeviceEndsAtOnce) {
  const SDetection d = Detect();
  // The callback must come even when there is no output to ask; otherwise Detect would sit out its
  // 20 seconds.
  EXPECT_TRUE(d.done);
  EXPECT_TRUE(d.found.empty());
}

TEST(DeviceList, NamesMatchAsTheDialogMatchesThem) {
  wxArrayString entries;
  for (const char* name : {"USB MIDI 1", "Trelm Drum", "trelm drum", "Synth:Port A"}) entries.Add(name);
  // Case is ignored and the first match wins: "trelm drum" gives 1 although entry 2 has exactly
  // that spelling. The whole name must match, so a mere beginning or a trailing space gives -1.
  const struct {
    const char* name;
    int index;
  } cases[] = {{"Trelm Drum", 1}, {"TRELM DRUM", 1},   {"trelm drum", 1}, {"usb midi 1", 0}, {"Synth:Port A", 3},
               {"Trelm", -1},     {"Trelm Drum ", -1}, {"", -1},          {"<no name>", -1}};
  for (const auto& c : cases) EXPECT_EQ(Hesk::MIDI::MatchDeviceEntry(entries, c.name), c.index) << c.name;
  EXPECT_EQ(Hesk::MIDI::MatchDeviceEntry(wxArrayString(), "Trelm Drum"), -1);
}

TEST(DeviceList, ListsTheRegisteredDevicesOnBothSides) {
  Platform::Midi::CVirtualDevice a("Trelm Drum");
  Platform::Midi::CVirtualDevice b("Echo Box");
  for (const EDeviceSide side : {EDeviceSide::Input, EDeviceSide::Output}) {
    const wxArrayString names = ListDeviceNames(side);
    EXPECT_NE(names.Index("Trelm Drum"), wxNOT_FOUND);
    EXPECT_NE(names.Index("Echo Box"), wxNOT_FOUND);
    // Exactly two: devices of earlier tests must have left the list when they were destroyed.
    EXPECT_EQ(names.size(), 2u);
  }
}

}  // namespace
