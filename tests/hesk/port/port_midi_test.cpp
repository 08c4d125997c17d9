// The MIDI port between a stream (over in-process virtual devices) and the protocol handlers,
// inside the wx event loop.

#include "hesk/port/port_midi.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hesk/midi/midi_events.h"
#include "hesk/midi/midi_header.h"
#include "platform/midi/virtual/virtual_midi.h"
#include "quor/port/checksum.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "run/port.h"
#include "tests/midi/midi_test_support.h"
#include "tests/midi/wx_test_loop.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Hesk::MIDI::CEventMsg;
using Hesk::MIDI::CEventSysEx;
using Hesk::MIDI::CMIDIHeader;
using Hesk::MIDI::CMIDISettings;
using Hesk::Port::CPortMIDI;
using Platform::Midi::CVirtualDevice;
using Quor::Port::CMsgBuffer;
using TestSupport::PumpFor;
using TestSupport::PumpUntil;
using TestSupport::UniqueName;
using TestSupport::WaitUntil;
namespace Ctrl = Quor::Protocol::Ctrl;

// The eighth byte is the check over the seven before it, computed as in ControlFrame, so changing
// any of those needs a new check byte.
const Bytes kQryVersion{0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x00, 0x5F, 0xF7};

// A control handler that counts what reaches it.
class CCtrlRecorder : public Ctrl::CCtrlBase {
public:
  explicit CCtrlRecorder(Quor::Port::CPortBase* port) : CCtrlBase(port) {}
  // Plain counters are enough here: the handler is called from the event loop that the test itself
  // pumps.
  int queries = 0;
  int others = 0;

  void OnQryVersion(Ctrl::CQryVersion&) override { ++queries; }
  void OnReqSetSerial(Ctrl::CReqSetSerial&) override { ++others; }
  void OnQryVersionSpec(Ctrl::CQryVersionSpec&) override { ++others; }
  void OnReqBoot(Ctrl::CReqBoot&) override { ++others; }
  void OnReqReboot(Ctrl::CReqReboot&) override { ++others; }
  void OnQryProtocol(Ctrl::CQryProtocol&) override { ++others; }
  void OnAckSetSerial(Ctrl::CAckSetSerial&) override { ++others; }
  void OnRpyVersionSpec(Ctrl::CRpyVersionSpec&) override { ++others; }
  void OnRpyProtocol(Ctrl::CRpyProtocol&) override { ++others; }
  void OnRpyVersion(Ctrl::CRpyVersion&) override { ++others; }
};

// A virtual instrument: what it receives is kept.
class CInstrument {
public:
  explicit CInstrument(const std::string& name) : device(name) {
    // The lock is there because this callback and the test may run on different threads. The bytes
    // are copied, since the pointer belongs to the sender.
    device.SetReceiver([this](const uint8_t* b, size_t n) {
      std::lock_guard<std::mutex> lock(mutex);
      received.emplace_back(b, b + n);
    });
  }
  void Deliver(const Bytes& b) { device.Deliver(b.data(), b.size()); }
  std::vector<Bytes> Received() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  const std::string& Name() const { return device.GetName(); }

private:
  CVirtualDevice device;
  std::mutex mutex;
  std::vector<Bytes> received;
};

// One device name serves both directions. The stream reports to the port but is not yet attached
// to it; the caller passes it on to AttachStream, which takes ownership.
std::unique_ptr<Hesk::MIDI::CStream> StreamTo(CInstrument& instrument, CPortMIDI& port, bool in = true,
                                              bool out = true) {
  CMIDISettings settings;
  if (in) settings.inName = wxString::FromUTF8(instrument.Name());
  if (out) settings.outName = wxString::FromUTF8(instrument.Name());
  return Hesk::MIDI::CreateStream(settings, &port, -1);
}

// A control frame of `length` bytes with a correct checksum.
Bytes ControlFrame(size_t length) {
  // The length must be at least 9: seven head bytes, the check and F7. The head is copied first
  // because the check covers it. For 2100 the check runs over bytes 0 to 2097 and is stored at
  // 2098, with F7 at 2099.
  Bytes frame(length, 0x00);
  const uint8_t head[] = {0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x00};
  std::copy(head, head + 7, frame.begin());
  frame[length - 2] = Quor::Port::FrameCheck(frame.data(), uint32_t(length - 2));
  frame[length - 1] = 0xF7;
  return frame;
}

class PortTest : public testing::Test {
protected:
  void SetUp() override {
    // The live count covers more than this fixture's port, so it is compared with its starting
    // value and not with zero. TearDown expects it back, which catches a stream whose buffers
    // outlive the port.
    baseline = CMIDIHeader::GetLiveCount();
    port = std::make_unique<CPort>();
    handler = std::make_unique<CCtrlRecorder>(port.get());
    port->RegisterProtocol(handler.get());
  }
  void TearDown() override {
    // The handler was built on the port and the port knows the handler, so they part first, then
    // the handler goes, then the port. A port must exist here: a test that destroys it has to make
    // another.
    port->UnregisterProtocol(handler.get());
    handler.reset();
    port.reset();
    EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline);
  }
  void Attach() { port->AttachStream(StreamTo(instrument, *port)); }

  int baseline = 0;
  CInstrument instrument{UniqueName("instrument")};
  std::unique_ptr<CPort> port;
  std::unique_ptr<CCtrlRecorder> handler;
};

TEST_F(PortTest, TheVersionQueryReachesTheControlHandlerThroughTheEventLoop) {
  Attach();
  instrument.Deliver(kQryVersion);
  ASSERT_TRUE(PumpUntil([&] { return handler->queries == 1; }));
  const Quor::Port::CMsgHeader& h = port->GetLastHeader();
  EXPECT_EQ(h.protocol, 7);
  EXPECT_EQ(h.version, 0);
  EXPECT_EQ(h.msgId, 0);
  EXPECT_TRUE(h.packed);
  EXPECT_EQ(h.payloadLength, 0);
  EXPECT_EQ(handler->others, 0);
}

TEST_F(PortTest, A2100ByteSysExArrivesInTwoPiecesAndBothAreRejected) {
  Attach();
  instrument.Deliver(ControlFrame(2100));
  instrument.Deliver(kQryVersion);  // handled after both pieces, in order
  // The pieces are 2048 and 52 bytes. The head is in the first and the check byte in the second,
  // so neither is a frame by itself. Waiting for at least 1 lets a wrongly dispatched extra query
  // reach the exact comparison below instead of running into the deadline.
  ASSERT_TRUE(PumpUntil([&] { return handler->queries >= 1; }));
  PumpFor(30);
  EXPECT_EQ(handler->queries, 1) << "only the short frame was dispatched";
  EXPECT_EQ(handler->others, 0);
}

TEST_F(PortTest, ANoteOnFindsNoHandlerAndIsDropped) {
  Attach();
  instrument.Deliver({0x90, 0x3C, 0x64});
  instrument.Deliver(kQryVersion);
  ASSERT_TRUE(PumpUntil([&] { return handler->queries == 1; }));
  // The delivered note leaves nothing to look at, so another is handed over directly to see the
  // return value.
  CEventMsg note(-1, 0x90, 0x3C, 0x64);
  EXPECT_FALSE(port->ProcessEvent(note)) << "the port has no handler for short messages";
  EXPECT_EQ(handler->others, 0);
}

// What a trace is shown: each delivered buffer and short message as it came, and each frame
// sent, in the order the port handles them; a port without a stream sends and shows nothing.
class CTraceRecorder : public Hesk::Port::IFrameTrace {
public:
  void FrameSent(const uint8_t* b, uint32_t n) override { seen.push_back({true, Bytes(b, b + n)}); }
  void FrameReceived(const uint8_t* b, uint32_t n) override { seen.push_back({false, Bytes(b, b + n)}); }
  std::vector<std::pair<bool, Bytes>> seen;  // sent?, bytes
};

TEST_F(PortTest, ATraceSeesEveryMessageAsThePortHandlesIt) {
  CTraceRecorder trace;
  port->SetTrace(&trace);
  uint8_t array[16] = {};
  // CMsgBuffer takes its capacity in bits, hence the factor 8.
  CMsgBuffer unsent(array, sizeof array * 8);
  for (uint8_t b : kQryVersion) unsent.WriteByte(b);
  port->Send(handler.get(), unsent);
  EXPECT_TRUE(trace.seen.empty()) << "no stream: nothing sent, nothing traced";

  Attach();
  instrument.Deliver({0x90, 0x3C, 0x64});  // note-on
  instrument.Deliver({0xF8});              // clock
  instrument.Deliver({0xC0, 0x05});        // program change
  instrument.Deliver(ControlFrame(2100));  // two input buffers
  instrument.Deliver(kQryVersion);
  // The query was delivered last, so its arrival means that the port has handled the messages
  // before it.
  ASSERT_TRUE(PumpUntil([&] { return handler->queries == 1; }));
  CMsgBuffer sent(array, sizeof array * 8);
  for (uint8_t b : kQryVersion) sent.WriteByte(b);
  port->Send(handler.get(), sent);

  const Bytes longFrame = ControlFrame(2100);
  // The long frame splits at 2048 bytes, the size of one input buffer, leaving 52 for the second.
  // The sent entry is recorded within Send, so nothing needs pumping before the comparison.
  const std::vector<std::pair<bool, Bytes>> expected = {
      {false, {0x90, 0x3C, 0x64}},
      {false, {0xF8}},
      {false, {0xC0, 0x05}},
      {false, Bytes(longFrame.begin(), longFrame.begin() + 2048)},
      {false, Bytes(longFrame.begin() + 2048, longFrame.end())},
      {false, kQryVersion},
      {true, kQryVersion},
  };
  EXPECT_EQ(trace.seen, expected);
  CEventMsg note(-1, 0x90, 0x3C, 0x64);
  EXPECT_FALSE(port->ProcessEvent(note)) << "traced, a short message is still left unhandled";
  // The trace is a local while the port lives on until TearDown, so the port must let go of the
  // pointer here.
  port->SetTrace(nullptr);
}

// Who the port tells that its interface went away.
class CWatchRecorder : public Hesk::Port::IDeviceWatch {
public:
  void OnDeviceGone(const wxString& name) override { names.push_back(name.utf8_string()); }
  std::vector<std::string> names;
};

TEST_F(PortTest, AnInterfaceThatGoesAwayIsToldOnceAndNothingMoreIsSent) {
  CWatchRecorder watch;
  CTraceRecorder trace;
  port->SetDeviceWatch(&watch);
  // A device of its own, because it is destroyed in the middle of the test while the fixture's
  // instrument is still needed for the new stream at the end.
  auto device = std::make_unique<CVirtualDevice>(UniqueName("unplugged"));
  const std::string name = device->GetName();
  CMIDISettings settings;
  settings.inName = settings.outName = wxString::FromUTF8(name);
  port->AttachStream(Hesk::MIDI::CreateStream(settings, port.get(), -1));
  EXPECT_TRUE(port->IsConnected());
  EXPECT_TRUE(port->GetGoneDeviceName().empty());

  device.reset();  // both sides go at once, as a USB interface's do
  ASSERT_TRUE(PumpUntil([&] { return !watch.names.empty(); }));
  // Input and output are both lost, which could give two notices. The extra pumping leaves time
  // for a second one to arrive before the list is compared.
  PumpFor(50);
  EXPECT_EQ(watch.names, std::vector<std::string>{name});
  EXPECT_FALSE(port->IsConnected());
  EXPECT_EQ(port->GetGoneDeviceName().utf8_string(), name);

  port->SetTrace(&trace);
  uint8_t array[16] = {};
  CMsgBuffer buffer(array, sizeof array * 8);
  for (uint8_t b : kQryVersion) buffer.WriteByte(b);
  port->Send(handler.get(), buffer);
  EXPECT_TRUE(trace.seen.empty()) << "nothing is sent once the interface has gone";
  port->SetTrace(nullptr);

  // A stream opened afresh (the interface plugged in again) is connected, and its loss told anew.
  Attach();
  EXPECT_TRUE(port->IsConnected());
  EXPECT_TRUE(port->GetGoneDeviceName().empty());
  port->SetDeviceWatch(nullptr);
}

TEST_F(PortTest, AFrameReportedIncompleteIsDispatchedWhenWellFormed) {
  Attach();
  // The last byte is not F7, and a status byte cuts the SysEx off: the system returns the
  // buffer as incomplete; the frame check does not look at the last byte.
  instrument.Deliver({0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x00, 0x5F, 0x00, 0x90, 0x3C, 0x64});
  ASSERT_TRUE(PumpUntil([&] { return handler->queries == 1; }));

  // Handed straight to ProcessEvent with its flag false. The frame is dispatched before the call
  // returns, so the count is checked without pumping.
  CEventSysEx invalid(kQryVersion.data(), int(kQryVersion.size()), false, -1);
  port->ProcessEvent(invalid);
  EXPECT_EQ(handler->queries, 2);
}

TEST_F(PortTest, SendHandsExactlyTheBytesWrittenToTheQueuedSend) {
  Attach();
  uint8_t array[64] = {};
  CMsgBuffer buffer(array, sizeof array * 8);
  for (uint8_t b : kQryVersion) buffer.WriteByte(b);
  // Nine bytes of 8 bits. The length sent follows this position, not the 64 bytes of the array
  // behind the buffer.
  ASSERT_EQ(buffer.GetBitPos(), 72u);
  EXPECT_EQ(port->Send(handler.get(), buffer), -1);
  ASSERT_TRUE(WaitUntil([&] { return instrument.Received().size() == 1; }));
  EXPECT_EQ(instrument.Received()[0], kQryVersion);

  CMsgBuffer again(array, sizeof array * 8);
  for (uint8_t b : kQryVersion) again.WriteByte(b);
  EXPECT_EQ(handler->Send(again), -1) << "a client's send goes the same way";
  // The same buffer goes out a second time, so sending must leave its bytes and position as they
  // were. The three arrivals are Send, the client's Send and SendSync.
  port->SendSync(handler.get(), again);
  ASSERT_TRUE(WaitUntil([&] { return instrument.Received().size() == 3; }));
  EXPECT_EQ(instrument.Received()[2], kQryVersion);
}

TEST_F(PortTest, WithoutAStreamSendsNothingAndReturnsMinusOne) {
  uint8_t array[16] = {};
  CMsgBuffer buffer(array, sizeof array * 8);
  for (uint8_t b : kQryVersion) buffer.WriteByte(b);
  // This is the same -1 as with a stream attached, so the return value does not tell a caller
  // whether anything went out. SendSync must also return here rather than wait.
  EXPECT_EQ(port->Send(handler.get(), buffer), -1);
  port->SendSync(handler.get(), buffer);
  PumpFor(20);
  EXPECT_TRUE(instrument.Received().empty());
}

TEST_F(PortTest, AttachingAnotherStreamReleasesTheFirst) {
  Attach();
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline + Hesk::MIDI::CStream::kRingSize);
  CInstrument second(UniqueName("second"));
  // The new stream is built before AttachStream runs, so the old one still exists at that moment.
  // The count comes back to a single ring only if attaching destroys the first stream.
  port->AttachStream(StreamTo(second, *port));
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline + Hesk::MIDI::CStream::kRingSize)
      << "the first stream and its ring are gone";
  uint8_t array[16] = {};
  CMsgBuffer buffer(array, sizeof array * 8);
  for (uint8_t b : kQryVersion) buffer.WriteByte(b);
  port->Send(handler.get(), buffer);
  ASSERT_TRUE(WaitUntil([&] { return second.Received().size() == 1; }));
  EXPECT_TRUE(instrument.Received().empty());
}

TEST_F(PortTest, DestroyingThePortDestroysItsStream) {
  Attach();
  instrument.Deliver(kQryVersion);  // may still be pending when the port goes
  port->UnregisterProtocol(handler.get());
  port.reset();
  EXPECT_EQ(CMIDIHeader::GetLiveCount(), baseline);
  // An event for the pending query may still be queued; pumping gives it the chance to run, and it
  // must not reach the destroyed port.
  PumpFor(30);
  // TearDown unregisters the handler through this pointer, so it needs a port, and this one must
  // accept being asked to drop a handler it was never given.
  port = std::make_unique<CPort>();
}

TEST(Port, MessageSizeLimits) {
  CPort port;
  CPortMIDI plain;
  // Read through the base type, so what counts is the override: CPort lowers the 1024 of CPortMIDI
  // to 128.
  const Quor::Port::CPortBase& asPort = port;
  const Quor::Port::CPortBase& asPlain = plain;
  EXPECT_EQ(asPort.GetMaxMessageSize(), 128u);
  EXPECT_EQ(asPlain.GetMaxMessageSize(), 1024u);
  EXPECT_EQ(asPort.GetPortType(), 1);
}

TEST(Port, PortErrorTexts) {
  CPortMIDI port;
  const std::pair<int, const char*> cases[] = {
      {0, "OK"},
      {46, "MIDI Error"},
      {47, "Not a Morvek MIDI Message"},
      {48, "Unknown MIDI Message"},
      {2, "Unknown MIDI Error"},
      {99, "Unknown MIDI Error"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(port.GetPortErrorText(status), text) << status;
  // Code 2 tells the two calls apart: GetPortErrorText knows only the port's own codes and calls
  // it unknown, while GetErrorText finds a framing text for it and leaves 47 to the port.
  EXPECT_EQ(port.GetErrorText(2), "Message CRC error") << "codes 1 to 7 are the framing layer's";
  EXPECT_EQ(port.GetErrorText(47), "Not a Morvek MIDI Message");
}

TEST(Port, OneSharedDeviceNamedDevice) {
  CPort port;
  CPortMIDI plain;
  EXPECT_EQ(&port.GetDevice(), &plain.GetDevice());
  EXPECT_EQ(&port.GetDevice(), &port.GetDevice());
  wxString name = "x";
  EXPECT_EQ(port.GetDevice().GetName(name), "Device");
  EXPECT_EQ(name, "Device");
  // No stream was attached to this port, so true here means that no interface has been lost, not
  // that one is open.
  EXPECT_TRUE(port.IsConnected());
}

}  // namespace
