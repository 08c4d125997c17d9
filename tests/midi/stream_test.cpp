// The MIDI stream over in-process virtual devices, with its events handled by a wx event loop.

#include "hesk/midi/stream.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/config.h>
#include <wx/memconf.h>

#include "hesk/midi/midi_devices.h"
#include "hesk/midi/midi_events.h"
#include "hesk/midi/midi_header.h"
#include "hesk/midi/midi_in.h"
#include "platform/midi/virtual/virtual_midi.h"
#include "tests/midi/midi_test_support.h"
#include "tests/midi/wx_test_loop.h"

namespace {

using Hesk::MIDI::CEventMsg;
using Hesk::MIDI::CEventSysEx;
using Hesk::MIDI::CMIDIHeader;
using Hesk::MIDI::CMIDISettings;
using Hesk::MIDI::CStream;
using Hesk::MIDI::CSysExMessage;
using Platform::Midi::CVirtualDevice;
using TestSupport::PumpFor;
using TestSupport::PumpUntil;
using TestSupport::UniqueName;
using TestSupport::WaitUntil;

using Bytes = std::vector<uint8_t>;

// Builds a frame of the given total length, so SysEx(9) is F0, seven fill bytes and F7. The length
// must be at least 2 for both ends to fit, and fill must stay below 0x80 or it would be a status
// byte that cuts the frame.
Bytes SysEx(size_t length, uint8_t fill = 0x22) {
  Bytes bytes(length, fill);
  bytes.front() = 0xF0;
  bytes.back() = 0xF7;
  return bytes;
}

// The stream's target: keeps every event it is sent (on the GUI thread).
class CCollector : public wxEvtHandler {
public:
  struct CSysEx {
    Bytes bytes;
    bool valid;
    int id;
  };
  struct CMsg {
    std::array<uint8_t, 3> bytes;
    int id;
  };

  CCollector() {
    Bind(Hesk::MIDI::EVT_MIDI_SYSEX, [this](CEventSysEx& e) {
      // The bytes belong to the event, which is gone after the handler returns, so they are copied
      // here.
      int n = 0;
      const uint8_t* b = e.GetBytes(&n);
      sysex.push_back({Bytes(b, b + n), e.IsValid(), e.GetId()});
    });
    Bind(Hesk::MIDI::EVT_MIDI_MSG, [this](CEventMsg& e) {
      msgs.push_back({{e.GetStatus(), e.GetData1(), e.GetData2()}, e.GetId()});
    });
  }

  std::vector<CSysEx> sysex;
  std::vector<CMsg> msgs;
};

// A virtual device whose receiver keeps what the host sends, and can hold the sender.
class CDevice {
public:
  explicit CDevice(const std::string& name) : device(name) {
    // Runs in the thread that sends. The message is recorded before the wait, so a held message
    // already counts as received. Waiting gives up the mutex, which lets ReceivedCount and Release
    // work while the sender is held.
    device.SetReceiver([this](const uint8_t* b, size_t n) {
      std::unique_lock<std::mutex> lock(mutex);
      received.emplace_back(b, b + n);
      cv.notify_all();
      cv.wait(lock, [&] { return !hold; });
    });
  }
  // A sender still waiting in the receiver has no timeout and would otherwise stay there.
  ~CDevice() { Release(); }
  void Deliver(const Bytes& b) { device.Deliver(b.data(), b.size()); }
  size_t ReceivedCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return received.size();
  }
  // Returns a copy made under the lock, because another thread may be adding messages. An index
  // out of range throws.
  Bytes Received(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return received.at(i);
  }
  void Hold() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    hold = false;
    cv.notify_all();
  }
  const std::string& Name() const { return device.GetName(); }

  CVirtualDevice device;

private:
  std::mutex mutex;
  std::condition_variable cv;
  bool hold = false;
  std::vector<Bytes> received;
};

CMIDISettings Settings(const std::string& in, const std::string& out) {
  CMIDISettings s;
  s.inName = wxString::FromUTF8(in);
  s.outName = wxString::FromUTF8(out);
  return s;
}

// Opens streams between one virtual device and a collector, and checks header counts against the
// number alive before the test. The stream is declared last, so it would be destroyed before the
// target and the device it uses even without the reset in TearDown.
class StreamTest : public testing::Test {
protected:
  void SetUp() override { baseline = CMIDIHeader::GetLiveCount(); }
  void TearDown() override {
    // Closing comes first: the open input's ring would still count as live headers.
    stream.reset();
    EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline) << "every header is freed";
  }
  void Open(const std::string& in, const std::string& out, int id = -1) {
    // The new stream is created before the assignment destroys the old one. A test that opens the
    // same device again must therefore reset the stream itself. A failed assertion here leaves
    // only this helper, not the calling test.
    stream = Hesk::MIDI::CreateStream(Settings(in, out), &target, id);
    ASSERT_NE(stream, nullptr);
  }

  int baseline = 0;
  CDevice device{UniqueName("stream")};
  CCollector target;
  std::unique_ptr<CStream> stream;
};

TEST_F(StreamTest, OpensBothDevicesByNameAndQueuesTheWholeRing) {
  Open(device.Name(), device.Name());
  EXPECT_TRUE(stream->HasInput());
  EXPECT_TRUE(stream->HasOutput());
  EXPECT_EQ(stream->GetRingIndex(), 0);
  // The ring follows kRingSize, which is ten, and not the bufferCount setting, whose default is 8.
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline + CStream::kRingSize);
}

struct CClosedSideCase {
  const char* behaviour;
  const char* inName;  // "*" stands for the device's own name
  const char* outName;
  bool input;
  bool output;
};

void PrintTo(const CClosedSideCase& c, std::ostream* os) { *os << TestSupport::CaseName(c.behaviour); }

const CClosedSideCase kClosedSideCases[] = {
    {"empty input name opens no input, the output all the same", "", "*", false, true},
    {"empty output name opens no output", "*", "", true, false},
    {"a name of no device leaves that side closed", "<Disabled>", "<no name>", false, false},
    {"a name differing only in case does not match", "STREAM", "*", false, true},
};

// Uses WithParamInterface because StreamTest already derives from testing::Test; TestWithParam
// would bring in that base a second time.
class StreamClosedSide : public StreamTest, public testing::WithParamInterface<CClosedSideCase> {};

TEST_P(StreamClosedSide, ConstructionSucceedsWithThatSideClosed) {
  const CClosedSideCase& c = GetParam();
  // The device's name carries a counter and is known only at run time, so the table holds "*" and
  // it is replaced here.
  auto name = [&](const char* n) { return std::string(n) == "*" ? device.Name() : std::string(n); };
  Open(name(c.inName), name(c.outName));
  EXPECT_EQ(stream->HasInput(), c.input) << c.behaviour;
  EXPECT_EQ(stream->HasOutput(), c.output) << c.behaviour;
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline + (c.input ? CStream::kRingSize : 0))
      << "no ring buffers without an input";
}

INSTANTIATE_TEST_SUITE_P(Names, StreamClosedSide, testing::ValuesIn(kClosedSideCases));

TEST_F(StreamTest, ADeviceThatAnotherProgramHoldsIsNamedInWords) {
  CDevice other(UniqueName("held"));
  // From here on opening this device fails as in use. The stream is still created, with that side
  // closed and the reason kept for GetInUseText.
  other.device.SetInUseElsewhere(true);
  Open(device.Name(), other.Name());
  EXPECT_TRUE(stream->HasInput());
  EXPECT_FALSE(stream->HasOutput());
  EXPECT_EQ(stream->GetInUseText(),
            "MIDI output '" + other.Name() + "' is in use by another program. Close that program and try again.");
  stream.reset();
  // Both sides are refused here, and the text names the input alone.
  Open(other.Name(), other.Name());
  EXPECT_EQ(stream->GetInUseText(),
            "MIDI input '" + other.Name() + "' is in use by another program. Close that program and try again.");
  stream.reset();
  Open(device.Name(), "<Disabled>");
  EXPECT_EQ(stream->GetInUseText(), "") << "a missing device is not one in use";
}

TEST_F(StreamTest, OfTwoDevicesWithTheSameNameTheLowerIndexIsOpened) {
  CDevice second(device.Name());
  std::vector<int> indexes;
  const Platform::Midi::UINT count = Platform::Midi::midiInGetNumDevs();
  for (Platform::Midi::UINT i = 0; i < count; ++i) {
    // Walks the devices in the same index order that the lookup by name uses, so the first match
    // collected is the one FindInDevice has to return.
    Platform::Midi::MIDIINCAPSA caps{};
    Platform::Midi::midiInGetDevCapsA(i, &caps, sizeof caps);
    if (device.Name() == caps.szPname) indexes.push_back(int(i));
  }
  ASSERT_EQ(indexes.size(), 2u) << "both are listed";
  EXPECT_EQ(Hesk::MIDI::FindInDevice(wxString::FromUTF8(device.Name())), indexes[0]);
  Open(device.Name(), "");
  // The device that should not be open speaks first, so if it had been opened its 02 would be the
  // first event.
  second.Deliver({0xF0, 0x02, 0xF7});
  device.Deliver({0xF0, 0x01, 0xF7});
  ASSERT_TRUE(PumpUntil([&] { return target.sysex.size() >= 1; }));
  // Gives an unwanted second event time to arrive before the exact count is checked.
  PumpFor(50);
  ASSERT_EQ(target.sysex.size(), 1u);
  EXPECT_EQ(target.sysex[0].bytes, (Bytes{0xF0, 0x01, 0xF7}));
}

TEST_F(StreamTest, TheRingIndexFollowsTheReturnedBuffers) {
  Open(device.Name(), "");
  struct CCheckpoint {
    size_t returned;
    int ringIndex;
  };
  // The index is the number of returned buffers modulo the ring size of ten: 9 gives 9, 10 wraps
  // to 0 and 23 gives 3. At most nine messages go out between two checkpoints, fewer than the ring
  // has buffers.
  const CCheckpoint checkpoints[] = {{1, 1}, {9, 9}, {10, 0}, {11, 1}, {20, 0}, {23, 3}};
  size_t delivered = 0;
  for (const CCheckpoint& c : checkpoints) {
    while (delivered < c.returned) {
      // The running number is the data byte, so the loop at the end can check the order. The mask
      // keeps it a data byte should the checkpoints ever go past 127.
      device.Deliver({0xF0, uint8_t(delivered & 0x7F), 0xF7});
      ++delivered;
    }
    // Waits for the count and the index together, so the check does not depend on which of the two
    // changes first.
    ASSERT_TRUE(PumpUntil([&] { return target.sysex.size() == c.returned && stream->GetRingIndex() == c.ringIndex; }))
        << "after " << c.returned << " buffers: index " << stream->GetRingIndex() << ", events " << target.sysex.size();
  }
  for (size_t i = 0; i < target.sysex.size(); ++i)
    EXPECT_EQ(target.sysex[i].bytes, (Bytes{0xF0, uint8_t(i & 0x7F), 0xF7})) << "in order";
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline + CStream::kRingSize) << "each returned buffer replaced";
}

TEST_F(StreamTest, A3000ByteSysExArrivesAsTwoEvents) {
  Open(device.Name(), "", 77);
  device.Deliver(SysEx(3000));
  ASSERT_TRUE(PumpUntil([&] { return target.sysex.size() == 2; }));
  // One buffer takes 2048 bytes, so 3000 are split into 2048 and 952. Only the first part starts
  // with F0 and only the second ends with F7, so a receiver has to join them itself.
  EXPECT_EQ(target.sysex[0].bytes.size(), 2048u);
  EXPECT_EQ(target.sysex[0].bytes.front(), 0xF0);
  EXPECT_EQ(target.sysex[1].bytes.size(), 952u);
  EXPECT_EQ(target.sysex[1].bytes.back(), 0xF7);
  // Valid means that the SysEx was not cut off; it does not mean that the event holds a whole
  // frame.
  EXPECT_TRUE(target.sysex[0].valid && target.sysex[1].valid);
  EXPECT_EQ(target.sysex[0].id, 77);
}

TEST_F(StreamTest, AnIncompleteSysExArrivesMarkedInvalid) {
  Open(device.Name(), "");
  // The status byte 90 cuts the SysEx after three bytes. Those are handed on without an F7 added,
  // and the note-on follows as a message of its own.
  device.Deliver({0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64});
  ASSERT_TRUE(PumpUntil([&] { return target.sysex.size() == 1 && target.msgs.size() == 1; }));
  EXPECT_FALSE(target.sysex[0].valid);
  EXPECT_EQ(target.sysex[0].bytes, (Bytes{0xF0, 0x01, 0x02}));
}

// RtMidi's ALSA input receives a SysEx longer than 256 bytes in chunks from the sequencer and
// joins them; a clock or sensing event between two chunks is appended to the unfinished SysEx
// and handed on with it, and the rest follows in a callback of its own, without F0. These are
// the pieces its callback then gets: the stream still sees one SysEx, and the real-time bytes
// beside it.
TEST_F(StreamTest, RealTimeBytesBetweenTheChunksOfALongSysExLeaveItWhole) {
  Open(device.Name(), "");
  Bytes frame = SysEx(600);
  // Counts through the data bytes, 01 up to 7F and then 00 again, and leaves F0 and F7 in place.
  // With a constant fill a shifted or swapped byte would go unnoticed.
  for (size_t i = 1; i + 1 < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i % 0x80);
  Bytes first(frame.begin(), frame.begin() + 256);
  first.push_back(0xF8);
  Bytes second(frame.begin() + 256, frame.begin() + 512);
  second.push_back(0xFE);
  const Bytes rest(frame.begin() + 512, frame.end());
  // The pieces are 257, 257 and 88 bytes long. Without F8 and FE that makes the 600 bytes of the
  // frame again, and they fit into one buffer and so into one event.
  device.Deliver(first);
  device.Deliver(second);
  device.Deliver(rest);
  ASSERT_TRUE(PumpUntil([&] { return target.sysex.size() == 1 && target.msgs.size() == 2; }));
  EXPECT_TRUE(target.sysex[0].valid);
  EXPECT_EQ(target.sysex[0].bytes, frame);
  EXPECT_EQ(target.msgs[0].bytes, (std::array<uint8_t, 3>{0xF8, 0x00, 0x00}));
  EXPECT_EQ(target.msgs[1].bytes, (std::array<uint8_t, 3>{0xFE, 0x00, 0x00}));
}

TEST_F(StreamTest, ShortMessagesArriveAsMessageEvents) {
  Open(device.Name(), "", -1);
  device.Deliver({0x90, 0x3C, 0x64});
  device.Deliver({0xF8});
  device.Deliver({0x3C});  // a data byte without status: invalid, dropped
  ASSERT_TRUE(PumpUntil([&] { return target.msgs.size() == 2; }));
  // Time for a third event to show up, had the stray data byte been passed on.
  PumpFor(30);
  ASSERT_EQ(target.msgs.size(), 2u);
  EXPECT_EQ(target.msgs[0].bytes, (std::array<uint8_t, 3>{0x90, 0x3C, 0x64}));
  EXPECT_EQ(target.msgs[0].id, -1);
  EXPECT_EQ(target.msgs[1].bytes, (std::array<uint8_t, 3>{0xF8, 0x00, 0x00}));
  EXPECT_TRUE(target.sysex.empty());
}

TEST_F(StreamTest, NothingIsPostedOrRequeuedOnceClosing) {
  Open(device.Name(), "");
  // A SysEx under way sits in the first ring buffer; the real-time byte behind it shows it
  // has been placed there.
  device.Deliver({0xF0, 0x01, 0x02, 0x03, 0xF8});
  ASSERT_TRUE(PumpUntil([&] { return target.msgs.size() == 1; }));
  stream.reset();  // the reset hands that buffer and nine empty ones back while closing
  PumpFor(50);
  // While the stream is open an unfinished SysEx arrives as an invalid event; during closing it is
  // not posted at all.
  EXPECT_TRUE(target.sysex.empty());
  // Had a returned buffer been queued again or replaced, its header would still be counted here.
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline);
}

TEST_F(StreamTest, SendsWithNoOutputDeviceSendAndAllocateNothing) {
  Open(device.Name(), "");
  // The open input's ring is included, so the sends are compared with this count and not with the
  // baseline.
  const int live = CMIDIHeader::GetLiveCount();
  Bytes frame = SysEx(9);
  stream->SendSysEx(CSysExMessage(frame.data(), 9));
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), live);
  stream->SendSysExSync(CSysExMessage(frame.data(), 9));
  PumpFor(30);
  EXPECT_EQ(device.ReceivedCount(), 0u);
}

TEST_F(StreamTest, AQueuedSendReachesTheDeviceAndItsCopyIsFreed) {
  Open("", device.Name());
  Bytes frame{0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x00, 0x5F, 0xF7};
  {
    // The message is gone at the end of this block, perhaps before the output gets to it. The send
    // must therefore work from a copy of its own.
    CSysExMessage message(frame.data(), uint32_t(frame.size()));
    stream->SendSysEx(message);
  }
  ASSERT_TRUE(WaitUntil([&] { return device.ReceivedCount() == 1; }));
  EXPECT_EQ(device.Received(0), frame);
  // WaitUntil only sleeps and runs no event loop, so the copy has to be freed without any help
  // from GUI events.
  EXPECT_TRUE(WaitUntil([&] { return CMIDIHeader::GetLiveCount() == baseline; }));
}

TEST_F(StreamTest, AMessageWithoutBytesIsNotSent) {
  Open("", device.Name());
  // Lacks F0 and F7, so the message holds no data although GetLength still gives 3. The sends must
  // go by the data pointer, since the length alone does not show that there is nothing to send.
  Bytes unframed{0x90, 0x3C, 0x64};
  stream->SendSysEx(CSysExMessage(unframed.data(), 3));
  stream->SendSysExSync(CSysExMessage(unframed.data(), 3));
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline);
  PumpFor(30);
  EXPECT_EQ(device.ReceivedCount(), 0u);
}

TEST_F(StreamTest, ABlockingSendReturnsWhenTheDeviceHasTheBytes) {
  Open("", device.Name());
  Bytes frame = SysEx(100);
  stream->SendSysExSync(CSysExMessage(frame.data(), 100));
  // Checked without waiting: the bytes must be with the device by the time the call returns.
  ASSERT_EQ(device.ReceivedCount(), 1u);
  EXPECT_EQ(device.Received(0), frame);
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline) << "its done notification freed nothing";
}

TEST_F(StreamTest, SendsToAVanishedDeviceReturnAtOnceAndFreeTheirCopies) {
  auto gone = std::make_unique<CDevice>(UniqueName("vanishing"));
  Open("", gone->Name());
  // Removes the device while the stream still has it open as its output.
  gone.reset();
  Bytes frame = SysEx(9);
  auto start = std::chrono::steady_clock::now();
  stream->SendSysExSync(CSysExMessage(frame.data(), 9));
  // Well below the 2000 ms that a blocking send waits on a stuck output, so this shows a refusal
  // and not a wait that ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  stream->SendSysEx(CSysExMessage(frame.data(), 9));
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline) << "a refused send's copy is freed at once";
}

TEST_F(StreamTest, ABlockingSendGivesUpOnAnOutputThatMakesNoProgress) {
  // The device holds the message ahead for longer than the bound: the blocking send resets
  // the output and returns instead of waiting for ever; its own message is never sent.
  Open("", device.Name());
  device.Hold();
  Bytes ahead = SysEx(16, 0x01), blocked = SysEx(16, 0x02);
  stream->SendSysEx(CSysExMessage(ahead.data(), 16));
  // Makes sure the first message already sits in the receiver, so the blocking one has to queue
  // behind it.
  ASSERT_TRUE(WaitUntil([&] { return device.ReceivedCount() == 1; }));
  std::thread releaser([&] {
    // Outlasts the 2000 ms checked below, so the output is still stuck when the blocking send
    // gives up.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    device.Release();
  });
  const auto start = std::chrono::steady_clock::now();
  stream->SendSysExSync(CSysExMessage(blocked.data(), 16));
  // Taken before the join, so the time the releaser still sleeps is not counted as time spent in
  // the send.
  const auto waited = std::chrono::steady_clock::now() - start;
  releaser.join();
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(10000));
  PumpFor(50);
  // Only the message ahead got through. The device has been released by now, so a blocked message
  // still in the queue would have come out during the pump.
  EXPECT_EQ(device.ReceivedCount(), 1u);
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline);
}

TEST_F(StreamTest, ABlockingSendWhoseMessageTheOutputKeepsReturnsAndLeavesItsCopyToTheOutput) {
  // The device stops taking bytes at the blocking send's own message and keeps it beyond every
  // bound. The call returns all the same; the output still holds the call's copy, reads it
  // late, and its done notification frees it. The message itself is gone by then.
  Open("", device.Name());
  // Stops the output before the device reads the bytes, so ReceivedCount stays 0. Hold, by
  // contrast, stops it after the message was recorded.
  device.device.HoldSends(true);
  std::promise<void> returned;
  // Lets the device go after 30 seconds, so a send that never returns fails the time check below
  // and does not hang the test. The future is taken in this thread, before the new one starts.
  std::thread watchdog([&, done = returned.get_future()] {
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) device.device.HoldSends(false);
  });
  const Bytes frame = SysEx(64, 0x33);
  const auto start = std::chrono::steady_clock::now();
  stream->SendSysExSync(CSysExMessage(frame.data(), 64));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Has to come before the join, which would otherwise last until the watchdog's 30 seconds are
  // over.
  returned.set_value();
  watchdog.join();
  EXPECT_GE(waited, std::chrono::milliseconds(2000));
  EXPECT_LT(waited, std::chrono::milliseconds(15000)) << "the call is bounded";
  EXPECT_EQ(device.ReceivedCount(), 0u) << "the device has read nothing yet";
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline + 1) << "the copy stays alive while the output holds it";
  device.device.HoldSends(false);
  ASSERT_TRUE(WaitUntil([&] { return device.ReceivedCount() == 1; }));
  EXPECT_EQ(device.Received(0), frame) << "the bytes read late are the message's";
  EXPECT_TRUE(WaitUntil([&] { return CMIDIHeader::GetLiveCount() == baseline; })) << "the done notification frees it";
}

TEST_F(StreamTest, DestructionFreesEveryQueuedSendStillOutstanding) {
  Open("", device.Name());
  device.Hold();
  Bytes frame = SysEx(16);
  for (int i = 0; i < 5; ++i) stream->SendSysEx(CSysExMessage(frame.data(), 16));
  // The first send is now held in the receiver and the other four wait behind it, which makes five
  // copies alive.
  ASSERT_TRUE(WaitUntil([&] { return device.ReceivedCount() == 1; }));
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline + 5);
  // The release comes from another thread because this one is busy destroying the stream. The
  // delay lets the destruction begin while the device still holds the first message.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    device.Release();
  });
  stream.reset();
  releaser.join();
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline);
  EXPECT_LT(device.ReceivedCount(), 5u) << "the output reset handed queued sends back unsent";
}

// ---- the pieces ----

struct CSysExCase {
  const char* behaviour;
  Bytes bytes;
  // Whether GetData must give a pointer. The length is expected to be kept either way.
  bool holdsBytes;
};

void PrintTo(const CSysExCase& c, std::ostream* os) { *os << TestSupport::CaseName(c.behaviour); }

const CSysExCase kSysExCases[] = {
    {"framed bytes are copied", {0xF0, 0x01, 0xF7}, true},
    {"the shortest frame", {0xF0, 0xF7}, true},
    {"no end byte: nothing held", {0xF0, 0x01, 0x02}, false},
    {"no start byte: nothing held", {0x90, 0x3C, 0xF7}, false},
    {"a lone start byte: nothing held", {0xF0}, false},
    {"no bytes at all", {}, false},
};

class SysExMessageTable : public testing::TestWithParam<CSysExCase> {};

TEST_P(SysExMessageTable, HoldsBytesOnlyWhenFramed) {
  const CSysExCase& c = GetParam();
  // An empty vector's data() may or may not be null, so null is passed explicitly to keep the case
  // the same everywhere.
  CSysExMessage message(c.bytes.empty() ? nullptr : c.bytes.data(), uint32_t(c.bytes.size()));
  EXPECT_EQ(message.GetLength(), c.bytes.size()) << c.behaviour;
  ASSERT_EQ(message.GetData() != nullptr, c.holdsBytes) << c.behaviour;
  if (c.holdsBytes) {
    EXPECT_NE(message.GetData(), c.bytes.data()) << "a copy";
    EXPECT_EQ(Bytes(message.GetData(), message.GetData() + message.GetLength()), c.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, SysExMessageTable, testing::ValuesIn(kSysExCases));

TEST(SysExMessage, CopiesShareOneRecordThatOutlivesTheOriginal) {
  Bytes frame{0xF0, 0x01, 0xF7};
  auto original = std::make_unique<CSysExMessage>(frame.data(), 3);
  CSysExMessage copy(*original);
  CSysExMessage assigned(nullptr, 0);
  assigned = copy;
  // Equal pointers show that copying shares the bytes and does not duplicate them.
  EXPECT_EQ(copy.GetData(), original->GetData());
  // The two remaining messages must keep the shared bytes alive; reading them next would otherwise
  // touch freed memory.
  original.reset();
  EXPECT_EQ(Bytes(copy.GetData(), copy.GetData() + 3), frame);
  EXPECT_EQ(assigned.GetData(), copy.GetData());
  // Takes only F0 01, so the end byte is missing and no bytes are held.
  CSysExMessage unframed(frame.data(), 2);
  CSysExMessage unframedCopy(unframed);  // copies of a message without bytes free nothing twice
  EXPECT_EQ(unframedCopy.GetData(), nullptr);
  EXPECT_EQ(unframedCopy.GetLength(), 2u);
}

TEST(MidiEvents, SysExEventCopiesAndClonesOwnTheirBytes) {
  Bytes bytes{0xF0, 0x01, 0xF7};
  CEventSysEx event(bytes.data(), 3, false, 5);
  // Changes the source after the event was built; the clone must still show 01 and not 7F.
  bytes[1] = 0x7F;
  std::unique_ptr<wxEvent> clone(event.Clone());
  // wxWidgets queues a clone when an event is posted by reference, so Clone has to return the full
  // derived type with its bytes, flag and id.
  auto* copy = dynamic_cast<CEventSysEx*>(clone.get());
  ASSERT_NE(copy, nullptr);
  int n = 0;
  const uint8_t* b = copy->GetBytes(&n);
  EXPECT_EQ(Bytes(b, b + n), (Bytes{0xF0, 0x01, 0xF7}));
  // Separate buffers let the event and its clone be destroyed in either order.
  EXPECT_NE(b, event.GetBytes());
  EXPECT_FALSE(copy->IsValid());
  EXPECT_EQ(copy->GetId(), 5);
  EXPECT_EQ(copy->GetEventType(), Hesk::MIDI::EVT_MIDI_SYSEX);

  CEventMsg msg(3, 0x90, 0x3C, 0x64);
  std::unique_ptr<wxEvent> msgClone(msg.Clone());
  auto* m = dynamic_cast<CEventMsg*>(msgClone.get());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetStatus(), 0x90);
  EXPECT_EQ(m->GetData1(), 0x3C);
  EXPECT_EQ(m->GetData2(), 0x64);
  EXPECT_EQ(m->GetEventType(), Hesk::MIDI::EVT_MIDI_MSG);
  // wxNewEventType counts upwards, so this holds only while the two types are defined in this
  // order with no other type allocated between them.
  EXPECT_EQ(static_cast<wxEventType>(Hesk::MIDI::EVT_MIDI_MSG) + 1,
            static_cast<wxEventType>(Hesk::MIDI::EVT_MIDI_SYSEX))
      << "allocated one after the other, the message type first";
}

TEST(MMError, TextOfAKnownAndAnUnknownCode) {
  wxString text;
  Hesk::MIDI::XMMBase<Hesk::MIDI::CMIDIIn> known(Platform::Midi::MMSYSERR_BADDEVICEID);
  EXPECT_EQ(known.GetText(text), Platform::Midi::MMSYSERR_NOERROR);
  EXPECT_EQ(text, "The device number is out of range.");
  Hesk::MIDI::XMMBase<Hesk::MIDI::CMIDIOut> unknown(9999);
  // The lookup reports an error, yet it still fills in a text that can be shown.
  EXPECT_NE(unknown.GetText(text), Platform::Midi::MMSYSERR_NOERROR);
  EXPECT_EQ(text, "Unknown error");
}

class MidiSettingsTest : public testing::Test {
protected:
  // Puts an in-memory configuration in place, so loading and saving do not touch the user's own
  // settings.
  void SetUp() override { previous = wxConfigBase::Set(new wxMemoryConfig); }
  // Set returns the configuration it replaces, so this puts the earlier one back and deletes the
  // in-memory one.
  void TearDown() override { delete wxConfigBase::Set(previous); }
  wxConfigBase* previous = nullptr;
};

TEST_F(MidiSettingsTest, MissingKeysReadAsTheirDefaults) {
  CMIDISettings settings;
  // The constructor does not read the configuration: the names stay empty until Load. Load then
  // uses "<no name>" for a missing key, which matches no device and so leaves that side closed.
  EXPECT_EQ(settings.inName, "");
  EXPECT_EQ(settings.bufferCount, 8);
  EXPECT_EQ(settings.bufferSize, 2048);
  settings.Load();
  EXPECT_EQ(settings.inName, "<no name>");
  EXPECT_EQ(settings.outName, "<no name>");
  EXPECT_EQ(settings.bufferCount, 8);
  EXPECT_EQ(settings.bufferSize, 2048);
  // Load leaves the current path here, so a later read with a relative key starts from this group.
  EXPECT_EQ(wxConfigBase::Get()->GetPath(), "/MIDI/Out");
}

TEST_F(MidiSettingsTest, SaveWritesTheFourKeysThatLoadReadsBack) {
  CMIDISettings settings;
  settings.inName = "Trelm Drum";
  settings.outName = "<Disabled>";
  settings.Save();
  wxConfigBase* config = wxConfigBase::Get();
  // Read by absolute path, so the result does not depend on the path that Save leaves behind.
  EXPECT_EQ(config->Read("/MIDI/In/Name", ""), "Trelm Drum");
  EXPECT_EQ(config->ReadLong("/MIDI/In/BufferCnt", 0), 8);
  EXPECT_EQ(config->ReadLong("/MIDI/In/BufferSize", 0), 2048);
  EXPECT_EQ(config->Read("/MIDI/Out/Name", ""), "<Disabled>");
  CMIDISettings loaded;
  loaded.Load();
  EXPECT_EQ(loaded.inName, "Trelm Drum");
  EXPECT_EQ(loaded.outName, "<Disabled>");
}

}  // namespace
