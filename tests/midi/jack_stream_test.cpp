// The project's own stream over a real MIDI server: a JACK server with its dummy driver (started
// by the CTest fixture, found through JACK_DEFAULT_SERVER), the stream on the JACK back end,
// and a plain JACK client as the peer at the other end. SysEx frames go both ways through JACK.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hesk/midi/midi_devices.h"
#include "hesk/midi/midi_events.h"
#include "hesk/midi/stream.h"
#include "platform/midi/jack/jack_midi_port.h"
#include "platform/midi/api/midi_api.h"
#include "platform/midi/api/midi_options.h"
#include "platform/midi/layer/port_backend.h"
#include "tests/midi/midi_test_support.h"
#include "tests/midi/wx_test_loop.h"

namespace {

using Bytes = std::vector<uint8_t>;
using TestSupport::PumpUntil;
using TestSupport::WaitUntil;

constexpr const char* kPeer = "jack-peer";

Bytes Frame(size_t length, uint8_t seed) {
  Bytes bytes(length);
  bytes.front() = 0xF0;
  for (size_t i = 1; i + 1 < length; ++i) bytes[i] = uint8_t((seed + i) & 0x7F);
  bytes.back() = 0xF7;
  return bytes;
}

// What the peer's input receives, on JACK's thread.
struct CPeerInbox {
  std::mutex mutex;
  std::vector<Bytes> messages;
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
};

// JACK's process thread of the peer's input.
void OnPeerInput(const uint8_t* bytes, size_t length, void* inbox) {
  auto* box = static_cast<CPeerInbox*>(inbox);
  std::lock_guard<std::mutex> lock(box->mutex);
  box->messages.emplace_back(bytes, bytes + length);
}

// A plain JACK client with an input and an output port, for the stream to connect to.
struct CPeer {
  CPeerInbox inbox;
  Platform::Midi::CJackMidiPort in;
  Platform::Midi::CJackMidiPort out;
  CPeer() {
    Platform::Midi::CJackMidiPort::COptions options;
    options.clientName = kPeer;
    options.portName = "in";
    options.direction = Platform::Midi::CJackMidiPort::EDirection::kInput;
    options.onInput = &OnPeerInput;
    options.inputContext = &inbox;
    std::string error;
    in.Open(options, error);
    options.portName = "out";
    options.direction = Platform::Midi::CJackMidiPort::EDirection::kOutput;
    out.Open(options, error);
  }
};

// Whether every MIDI port of the peer has a connection (the stream's openPort made them).
bool PeerPortsConnected() {
  jack_status_t status;
  jack_client_t* client = jack_client_open("jack-test-check", JackNoStartServer, &status);
  if (!client) return false;
  bool connected = false;
  if (const char** ports = jack_get_ports(client, kPeer, JACK_DEFAULT_MIDI_TYPE, 0)) {
    int n = 0;
    connected = true;
    for (; ports[n]; ++n) {
      jack_port_t* port = jack_port_by_name(client, ports[n]);
      if (!port || jack_port_connected(port) == 0) connected = false;
    }
    connected = connected && n == 2;
    jack_free(ports);
  }
  jack_client_close(client);
  return connected;
}

class CCollector : public wxEvtHandler {
public:
  CCollector() {
    Bind(Hesk::MIDI::EVT_MIDI_SYSEX, [this](Hesk::MIDI::CEventSysEx& e) {
      int n = 0;
      const uint8_t* b = e.GetBytes(&n);
      received.emplace_back(b, b + n);
    });
    Bind(Hesk::MIDI::EVT_MIDI_MSG, [this](Hesk::MIDI::CEventMsg& e) {
      messages.push_back({e.GetStatus(), e.GetData1(), e.GetData2()});
    });
  }
  std::vector<Bytes> received;
  std::vector<Bytes> messages;  // status, data1, data2 of each short message
};

TEST(JackStream, SysExTravelsBothWaysBetweenTheStreamAndAPlainJackPeer) {
  ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr) << "run through ctest: its fixture starts the server";
  Platform::Midi::SetSystemDevicesEnabled(true);

  CPeer peer;
  CPeerInbox& inbox = peer.inbox;
  Platform::Midi::CJackMidiPort& peerOut = peer.out;

  // The peer's ports as the user sees them in the lists: the changing "-01" of JACK's second
  // client of a name is not part of them.
  EXPECT_GE(Hesk::MIDI::FindInDevice("jack-peer:out"), 0);
  EXPECT_GE(Hesk::MIDI::FindOutDevice("jack-peer:in"), 0);

  CCollector target;
  Hesk::MIDI::CMIDISettings settings;
  settings.inName = "jack-peer:out";
  settings.outName = "jack-peer:in";
  auto stream = Hesk::MIDI::CreateStream(settings, &target, -1);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->HasInput());
  ASSERT_TRUE(stream->HasOutput());
  ASSERT_TRUE(WaitUntil([] { return PeerPortsConnected(); }, 5000)) << "the stream connected to the peer through JACK";

  // The stream's own JACK ports are not offered as devices.
  const std::string own = Platform::Midi::GetClientName();
  for (Platform::Midi::UINT i = 0, n = Platform::Midi::midiOutGetNumDevs(); i < n; ++i) {
    Platform::Midi::MIDIOUTCAPSA caps{};
    Platform::Midi::midiOutGetDevCapsA(i, &caps, sizeof caps);
    EXPECT_NE(std::string(caps.szPname).rfind(own, 0), 0u) << caps.szPname;
  }

  // Peer to stream.
  const std::vector<Bytes> toStream = {Frame(9, 1), Frame(300, 2), Frame(1024, 3)};
  for (const Bytes& frame : toStream) peerOut.Send(frame.data(), frame.size());
  ASSERT_TRUE(PumpUntil([&] { return target.received.size() == toStream.size(); }, 5000))
      << target.received.size() << " of " << toStream.size() << " arrived";
  EXPECT_EQ(target.received, toStream);

  // Stream to peer, queued and blocking.
  const std::vector<Bytes> toPeer = {Frame(9, 4), Frame(128, 5), Frame(700, 6)};
  stream->SendSysEx(Hesk::MIDI::CSysExMessage(toPeer[0].data(), uint32_t(toPeer[0].size())));
  stream->SendSysEx(Hesk::MIDI::CSysExMessage(toPeer[1].data(), uint32_t(toPeer[1].size())));
  stream->SendSysExSync(Hesk::MIDI::CSysExMessage(toPeer[2].data(), uint32_t(toPeer[2].size())));
  ASSERT_TRUE(WaitUntil([&] { return inbox.Count() == toPeer.size(); }, 5000))
      << inbox.Count() << " of " << toPeer.size() << " arrived";
  std::lock_guard<std::mutex> lock(inbox.mutex);
  EXPECT_EQ(inbox.messages, toPeer);

  stream.reset();
  Platform::Midi::SetSystemDevicesEnabled(false);
}

// Short messages arrive as the in-process back end delivers them: every one of them, timing
// clock and active sensing included, one message event each, in order, between SysEx frames.
TEST(JackStream, ANoteAClockByteAndActiveSensingArriveAsMessageEvents) {
  ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr) << "run through ctest: its fixture starts the server";
  Platform::Midi::SetSystemDevicesEnabled(true);
  CPeer peer;

  CCollector target;
  Hesk::MIDI::CMIDISettings settings;
  settings.inName = "jack-peer:out";
  auto stream = Hesk::MIDI::CreateStream(settings, &target, -1);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(stream->HasInput());

  const Bytes before = Frame(12, 7), after = Frame(20, 8);
  const std::vector<Bytes> shortMessages = {{0x90, 0x3C, 0x64}, {0xF8}, {0xFE}, {0x80, 0x3C, 0x00}};
  peer.out.Send(before.data(), before.size());
  for (const Bytes& m : shortMessages) peer.out.Send(m.data(), m.size());
  peer.out.Send(after.data(), after.size());

  ASSERT_TRUE(PumpUntil([&] { return target.received.size() == 2 && target.messages.size() == 4; }, 5000))
      << target.received.size() << " frames and " << target.messages.size() << " messages arrived";
  const std::vector<Bytes> expected = {{0x90, 0x3C, 0x64}, {0xF8, 0x00, 0x00}, {0xFE, 0x00, 0x00}, {0x80, 0x3C, 0x00}};
  EXPECT_EQ(target.messages, expected);
  EXPECT_EQ(target.received, (std::vector<Bytes>{before, after}));

  stream.reset();
  Platform::Midi::SetSystemDevicesEnabled(false);
}

// A client that overruns its cycles now and then, as on a loaded machine: the server then
// takes up a changed graph (a new connection) only many cycles after the change.
class CSluggishClient {
public:
  CSluggishClient() {
    jack_status_t status;
    m_client = jack_client_open("jack-test-sluggish", JackNoStartServer, &status);
    if (!m_client) return;
    jack_set_process_callback(m_client, &CSluggishClient::Process, this);
    jack_activate(m_client);
  }
  ~CSluggishClient() {
    if (m_client) jack_client_close(m_client);
  }
  bool IsRunning() const { return m_client != nullptr; }

private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* me = static_cast<CSluggishClient*>(self);
    if (++me->m_cycle % 4 == 0) {
      const double period = double(frames) / double(jack_get_sample_rate(me->m_client));
      std::this_thread::sleep_for(std::chrono::duration<double>(period * 3));
    }
    return 0;
  }
  jack_client_t* m_client = nullptr;
  unsigned m_cycle = 0;
};

// The tool sends its first request as soon as the stream is open, and the instrument answers at
// once: neither may fall into the gap before JACK's graph carries the new connections.
TEST(JackStream, FramesSentTheMomentTheStreamIsOpenArriveBothWays) {
  ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr) << "run through ctest: its fixture starts the server";
  Platform::Midi::SetSystemDevicesEnabled(true);
  CSluggishClient sluggish;
  ASSERT_TRUE(sluggish.IsRunning());

  CPeer peer;
  CPeerInbox& inbox = peer.inbox;
  Platform::Midi::CJackMidiPort& peerOut = peer.out;

  Hesk::MIDI::CMIDISettings settings;
  settings.inName = "jack-peer:out";
  settings.outName = "jack-peer:in";
  for (uint8_t open = 0; open < 6; ++open) {
    SCOPED_TRACE(testing::Message() << "open " << int(open));
    CCollector target;
    auto stream = Hesk::MIDI::CreateStream(settings, &target, -1);
    ASSERT_NE(stream, nullptr);
    const Bytes request = Frame(9, open), reply = Frame(18, uint8_t(open + 64));
    stream->SendSysExSync(Hesk::MIDI::CSysExMessage(request.data(), uint32_t(request.size())));
    peerOut.Send(reply.data(), reply.size());
    ASSERT_TRUE(WaitUntil([&] { return inbox.Count() == size_t(open) + 1; }, 3000)) << "the request was lost";
    {
      std::lock_guard<std::mutex> lock(inbox.mutex);
      EXPECT_EQ(inbox.messages.back(), request);
    }
    ASSERT_TRUE(PumpUntil([&] { return target.received.size() == 1; }, 3000)) << "the reply was lost";
    EXPECT_EQ(target.received.front(), reply);
  }
  Platform::Midi::SetSystemDevicesEnabled(false);
}

// What another client named `clientName` does to the socket path libjack gives it, as it opens
// on any server of this user (the path names the client, not the server): it removes the path,
// listens on it, and removes it again once its server has called. Over and over, until stopped.
class CSameNameClient {
public:
  explicit CSameNameClient(const std::string& clientName) {
    std::snprintf(m_address.sun_path, sizeof m_address.sun_path, "/dev/shm/jack_%s_%d_0", clientName.c_str(),
                  int(getuid()));
    m_address.sun_family = AF_UNIX;
    m_thread = std::thread([this] {
      while (!m_stop.load()) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        unlink(m_address.sun_path);
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&m_address), sizeof m_address) == 0) {
          listen(fd, 1);
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          ++m_opens;
        }
        if (fd >= 0) close(fd);
        unlink(m_address.sun_path);
      }
    });
  }
  ~CSameNameClient() {
    m_stop.store(true);
    m_thread.join();
  }
  int Opens() const { return m_opens.load(); }

private:
  sockaddr_un m_address{};
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_opens{0};
  std::thread m_thread;
};

// Every listing opens a probe client. Another process of this program (another CTest test, a
// second end-to-end run on a server of its own) opens probes all the time too; under one shared
// name its opens took this one's socket away and the listing came back empty.
TEST(JackStream, ListingsAreNotDisturbedByAnotherProcessOfThisProgramOpeningItsProbes) {
  ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr) << "run through ctest: its fixture starts the server";
  Platform::Midi::SetSystemDevicesEnabled(true);
  CPeer peer;
  CSameNameClient other(Platform::Midi::Detail::SystemClientName() + " probe");
  int missed = 0;
  constexpr int kListings = 100;
  for (int i = 0; i < kListings; ++i)
    if (Hesk::MIDI::FindInDevice("jack-peer:out") < 0 || Hesk::MIDI::FindOutDevice("jack-peer:in") < 0) ++missed;
  EXPECT_GT(other.Opens(), kListings) << "the other client opened too seldom to meet the listings";
  EXPECT_EQ(missed, 0) << "of " << kListings << " listings, " << missed << " did not show the peer";
  Platform::Midi::SetSystemDevicesEnabled(false);
}

}  // namespace

// The peer's ports going away, one client at a time: each side of the stream hears of it at
// once, as a device closed unasked, and sends go nowhere from then on.
TEST(JackStream, APeerThatGoesAwayIsReportedSideBySide) {
  ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr) << "run through ctest: its fixture starts the server";
  Platform::Midi::SetSystemDevicesEnabled(true);
  auto peer = std::make_unique<CPeer>();

  struct CGoneCollector : wxEvtHandler {
    CGoneCollector() {
      Bind(Hesk::MIDI::EVT_MIDI_GONE, [this](Hesk::MIDI::CEventDeviceGone& e) { sides.push_back(e.IsInput()); });
    }
    std::vector<bool> sides;  // input?, in the order they went
  } target;
  Hesk::MIDI::CMIDISettings settings;
  settings.inName = "jack-peer:out";
  settings.outName = "jack-peer:in";
  auto stream = Hesk::MIDI::CreateStream(settings, &target, -1);
  ASSERT_TRUE(stream && stream->HasInput() && stream->HasOutput());
  ASSERT_TRUE(WaitUntil([] { return PeerPortsConnected(); }, 5000));

  const auto before = std::chrono::steady_clock::now();
  peer->out.Close();  // the client of the port the stream reads from
  ASSERT_TRUE(PumpUntil([&] { return target.sides.size() == 1; }, 2000));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(target.sides, std::vector<bool>{true});
  EXPECT_TRUE(stream->IsInputGone());
  EXPECT_FALSE(stream->IsOutputGone());

  peer->in.Close();
  ASSERT_TRUE(PumpUntil([&] { return target.sides.size() == 2; }, 2000));
  EXPECT_EQ(target.sides, (std::vector<bool>{true, false}));
  EXPECT_TRUE(stream->IsOutputGone());
  const Bytes frame = Frame(9, 7);
  stream->SendSysEx(Hesk::MIDI::CSysExMessage(frame.data(), uint32_t(frame.size())));  // goes nowhere
  stream.reset();  // closes without waiting on anything of the gone peer
  TestSupport::PumpFor(50);
  EXPECT_EQ(target.sides.size(), 2u);
  Platform::Midi::SetSystemDevicesEnabled(false);
}
