// JACK MIDI ports opened and closed again and again while bytes move through them: the tool's
// ports (the MIDI layer's JACK devices) and the simulator's, against a peer that sends every
// process cycle. A JACK server with its dummy driver comes from the CTest fixture.
//
// Closing a port races with JACK's process thread: a cycle that began before the port went
// may still be running while the closing thread frees what the cycle uses. The window is a few
// microseconds wide, so this file wraps functions of libjack to hold it open: when a port is
// about to be unregistered, the next process cycle of the closing client is held just after it
// has taken its port buffer, until the closing thread reaches jack_client_close (or 100 ms have
// passed). A close that frees the output ring before the callback can no longer run then makes
// the held cycle read a freed ring, and the test aborts with the stack of that read (libjack's
// reads are not instrumented, so AddressSanitizer alone would not see them); a close in JACK's
// order (deactivate first) never sees a cycle held, and costs only the wait. Under
// AddressSanitizer and ThreadSanitizer (scripts/test) the MIDI layer's own code is checked too.

#include <dlfcn.h>
#include <execinfo.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/api/midi_api.h"
#include "platform/midi/api/midi_options.h"
#include "sim/sim_midi.h"
#include "tests/midi/midi_test_support.h"

namespace {

using namespace std::chrono_literals;
using TestSupport::WaitUntil;
namespace Midi = Platform::Midi;

// --- the held process cycle -------------------------------------------------------------------

thread_local bool t_peerThread = false;  // the peer's own cycles are never held
std::atomic<long> g_wrappedCycles{0};    // cycles of the ports under test that met a wrapper

struct CHold {
  std::mutex mutex;
  std::condition_variable changed;
  bool wanted = false;  // a port is being unregistered: hold the next cycle
  bool holding = false;
  bool released = false;
  int held = 0;  // cycles held so far
};
CHold g_hold;

template <class TFunction>
TFunction Real(const char* name) {
  return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
}

// In a process callback, once it has its port buffer.
void HoldThisCycle() {
  if (t_peerThread) return;
  ++g_wrappedCycles;
  std::unique_lock<std::mutex> lock(g_hold.mutex);
  if (!g_hold.wanted) return;
  g_hold.wanted = false;
  g_hold.holding = true;
  g_hold.released = false;
  ++g_hold.held;
  g_hold.changed.notify_all();
  g_hold.changed.wait_for(lock, 100ms, [] { return g_hold.released; });
  g_hold.holding = false;
}

void ReleaseHeldCycle() {
  std::lock_guard<std::mutex> lock(g_hold.mutex);
  g_hold.wanted = false;
  g_hold.released = true;
  g_hold.changed.notify_all();
}

// The ring buffers freed so far. libjack is not built with AddressSanitizer, so its reads of a
// freed ring go unseen (and read stale bytes that happen to be intact); they are caught here.
std::mutex g_freedMutex;
std::vector<const void*> g_freedRings;

void ForgetFreed(const void* ring) {
  std::lock_guard<std::mutex> lock(g_freedMutex);
  g_freedRings.erase(std::remove(g_freedRings.begin(), g_freedRings.end(), ring), g_freedRings.end());
}

void CheckNotFreed(const void* ring, const char* function) {
  std::lock_guard<std::mutex> lock(g_freedMutex);
  if (std::find(g_freedRings.begin(), g_freedRings.end(), ring) == g_freedRings.end()) return;
  std::fprintf(stderr, "use after free: %s(%p) on a JACK ring buffer that was freed while a process cycle ran\n",
               function, ring);
  void* frames[32];
  backtrace_symbols_fd(frames, backtrace(frames, 32), 2);
  std::abort();
}

}  // namespace

extern "C" {

// Under ThreadSanitizer: libjack is not instrumented, and it orders its ring buffers and the
// process cycles of its clients with barriers and futexes of its own, which the sanitizer cannot
// see. The bytes that libjack's own functions copy into and out of its rings and port buffers
// are left out of its reports; everything else of the MIDI layer's threads stays in.
const char* __tsan_default_suppressions() {
  return "race:jack_midi_event_write\n"
         "race:jack_ringbuffer_write\n"
         "race:jack_ringbuffer_peek\n"
         "race:jack_ringbuffer_read\n";
}

jack_ringbuffer_t* jack_ringbuffer_create(size_t size) {
  static auto real = Real<jack_ringbuffer_t* (*)(size_t)>("jack_ringbuffer_create");
  jack_ringbuffer_t* ring = real(size);
  ForgetFreed(ring);
  return ring;
}

void jack_ringbuffer_free(jack_ringbuffer_t* ring) {
  static auto real = Real<void (*)(jack_ringbuffer_t*)>("jack_ringbuffer_free");
  {
    std::lock_guard<std::mutex> lock(g_freedMutex);
    g_freedRings.push_back(ring);
  }
  real(ring);
}

size_t jack_ringbuffer_read_space(const jack_ringbuffer_t* ring) {
  static auto real = Real<size_t (*)(const jack_ringbuffer_t*)>("jack_ringbuffer_read_space");
  CheckNotFreed(ring, "jack_ringbuffer_read_space");
  return real(ring);
}

size_t jack_ringbuffer_peek(jack_ringbuffer_t* ring, char* destination, size_t count) {
  static auto real = Real<size_t (*)(jack_ringbuffer_t*, char*, size_t)>("jack_ringbuffer_peek");
  CheckNotFreed(ring, "jack_ringbuffer_peek");
  return real(ring, destination, count);
}

size_t jack_ringbuffer_read(jack_ringbuffer_t* ring, char* destination, size_t count) {
  static auto real = Real<size_t (*)(jack_ringbuffer_t*, char*, size_t)>("jack_ringbuffer_read");
  CheckNotFreed(ring, "jack_ringbuffer_read");
  return real(ring, destination, count);
}

void jack_ringbuffer_read_advance(jack_ringbuffer_t* ring, size_t count) {
  static auto real = Real<void (*)(jack_ringbuffer_t*, size_t)>("jack_ringbuffer_read_advance");
  CheckNotFreed(ring, "jack_ringbuffer_read_advance");
  real(ring, count);
}

void jack_ringbuffer_get_read_vector(const jack_ringbuffer_t* ring, jack_ringbuffer_data_t* vector) {
  static auto real =
      Real<void (*)(const jack_ringbuffer_t*, jack_ringbuffer_data_t*)>("jack_ringbuffer_get_read_vector");
  CheckNotFreed(ring, "jack_ringbuffer_get_read_vector");
  real(ring, vector);
}

// Output callbacks clear their port buffer first.
void jack_midi_clear_buffer(void* buffer) {
  static auto real = Real<void (*)(void*)>("jack_midi_clear_buffer");
  real(buffer);
  HoldThisCycle();
}

// Input callbacks count their events first.
uint32_t jack_midi_get_event_count(void* buffer) {
  static auto real = Real<uint32_t (*)(void*)>("jack_midi_get_event_count");
  const uint32_t count = real(buffer);
  HoldThisCycle();
  return count;
}

// Asks for the next cycle to be held, and waits up to two periods of the dummy server for one.
int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static auto real = Real<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  if (!t_peerThread) {
    std::unique_lock<std::mutex> lock(g_hold.mutex);
    g_hold.wanted = true;
    g_hold.changed.wait_for(lock, 50ms, [] { return g_hold.holding; });
    g_hold.wanted = false;
  }
  return real(client, port);
}

int jack_client_close(jack_client_t* client) {
  static auto real = Real<int (*)(jack_client_t*)>("jack_client_close");
  ReleaseHeldCycle();
  return real(client);
}

}  // extern "C"

namespace {

// --- the peer ---------------------------------------------------------------------------------

// A plain JACK client with an output that sends a note and a short SysEx every cycle, and an
// input that counts what reaches it.
class CPeer {
public:
  static constexpr const char* kName = "close-peer";

  CPeer() {
    jack_status_t status;
    m_client = jack_client_open(kName, JackNoStartServer, &status);
    if (!m_client) return;
    m_out = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    m_in = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(m_client, &CPeer::Process, this);
    jack_activate(m_client);
  }
  ~CPeer() {
    if (m_client) jack_client_close(m_client);
  }
  bool Ready() const { return m_client && m_in && m_out; }
  int Received() const { return m_received.load(); }

  // Connects the peer's output to every input port of `client`, and every output port of
  // `client` to the peer's input.
  bool ConnectTo(const std::string& client) {
    bool any = false;
    for (unsigned long flags : {JackPortIsInput, JackPortIsOutput}) {
      const char** ports = jack_get_ports(m_client, ("^" + client + ":").c_str(), JACK_DEFAULT_MIDI_TYPE, flags);
      for (int i = 0; ports && ports[i]; ++i) {
        if (flags == JackPortIsInput)
          jack_connect(m_client, jack_port_name(m_out), ports[i]);
        else
          jack_connect(m_client, ports[i], jack_port_name(m_in));
        any = true;
      }
      if (ports) jack_free(ports);
    }
    return any;
  }

private:
  static int Process(jack_nframes_t frames, void* self) {
    t_peerThread = true;
    auto* peer = static_cast<CPeer*>(self);
    void* out = jack_port_get_buffer(peer->m_out, frames);
    jack_midi_clear_buffer(out);
    static const uint8_t note[] = {0x90, 0x3C, 0x40};
    static const uint8_t sysEx[] = {0xF0, 0x7D, 0x01, 0x02, 0x03, 0xF7};
    jack_midi_event_write(out, 0, note, sizeof note);
    jack_midi_event_write(out, 1, sysEx, sizeof sysEx);
    void* in = jack_port_get_buffer(peer->m_in, frames);
    peer->m_received += int(jack_midi_get_event_count(in));
    return 0;
  }

  jack_client_t* m_client = nullptr;
  jack_port_t* m_out = nullptr;
  jack_port_t* m_in = nullptr;
  std::atomic<int> m_received{0};
};

class JackClose : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("JACK_DEFAULT_SERVER"), nullptr) << "run through ctest: its fixture starts the server";
    ASSERT_TRUE(m_peer.Ready());
    Midi::SetSystemDevicesEnabled(true);
  }
  void TearDown() override { Midi::SetSystemDevicesEnabled(false); }

  static constexpr int kRounds = 6;
  CPeer m_peer;
};

// --- the tool's ports -------------------------------------------------------------------------

template <class TCaps>
bool NameIs(const TCaps& caps, const char* name) {
  return std::strcmp(caps.szPname, name) == 0;
}

int FindInput(const char* name) {
  for (Midi::UINT i = 0, n = Midi::midiInGetNumDevs(); i < n; ++i) {
    Midi::MIDIINCAPSA caps{};
    if (Midi::midiInGetDevCapsA(i, &caps, sizeof caps) == Midi::MMSYSERR_NOERROR && NameIs(caps, name)) return int(i);
  }
  return -1;
}

int FindOutput(const char* name) {
  for (Midi::UINT i = 0, n = Midi::midiOutGetNumDevs(); i < n; ++i) {
    Midi::MIDIOUTCAPSA caps{};
    if (Midi::midiOutGetDevCapsA(i, &caps, sizeof caps) == Midi::MMSYSERR_NOERROR && NameIs(caps, name)) return int(i);
  }
  return -1;
}

void CountShortMessages(Midi::HMIDIIN, Midi::UINT message, Midi::DWORD_PTR count, Midi::DWORD_PTR, Midi::DWORD_PTR) {
  if (message == Midi::MIM_DATA) ++*reinterpret_cast<std::atomic<int>*>(count);
}

TEST_F(JackClose, TheToolsInputClosesWhileThePeerSendsEveryCycle) {
  for (int round = 0; round < kRounds; ++round) {
    const int device = FindInput("close-peer:out");
    ASSERT_GE(device, 0);
    std::atomic<int> notes{0};
    Midi::HMIDIIN in = nullptr;
    ASSERT_EQ(Midi::midiInOpen(&in, Midi::UINT(device), &CountShortMessages, Midi::DWORD_PTR(&notes),
                               Midi::CALLBACK_FUNCTION),
              Midi::MMSYSERR_NOERROR);
    ASSERT_EQ(Midi::midiInStart(in), Midi::MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitUntil([&] { return notes.load() >= 2; })) << "round " << round;
    EXPECT_EQ(Midi::midiInReset(in), Midi::MMSYSERR_NOERROR);
    ASSERT_EQ(Midi::midiInClose(in), Midi::MMSYSERR_NOERROR);
  }
}

// Queues the frame through the header and waits until the layer has handed it to the port.
void SendThrough(Midi::HMIDIOUT out, Midi::MIDIHDR& header) {
  ASSERT_EQ(Midi::midiOutLongMsg(out, &header, sizeof header), Midi::MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitUntil([&] { return (Midi::LoadHeaderFlags(header) & Midi::MHDR_DONE) != 0; }));
}

TEST_F(JackClose, TheToolsOutputClosesWithBytesStillOnTheirWay) {
  std::vector<uint8_t> frame(600, 0x11);
  frame.front() = 0xF0;
  frame.back() = 0xF7;
  for (int round = 0; round < kRounds; ++round) {
    const int device = FindOutput("close-peer:in");
    ASSERT_GE(device, 0);
    Midi::HMIDIOUT out = nullptr;
    ASSERT_EQ(Midi::midiOutOpen(&out, Midi::UINT(device), nullptr, 0, 0), Midi::MMSYSERR_NOERROR);
    Midi::MIDIHDR header{};
    header.lpData = reinterpret_cast<char*>(frame.data());
    header.dwBufferLength = Midi::DWORD(frame.size());
    ASSERT_EQ(Midi::midiOutPrepareHeader(out, &header, sizeof header), Midi::MMSYSERR_NOERROR);
    // Frames go out until the peer has had one: on a loaded machine JACK drops the MIDI of a
    // cycle that a client misses.
    const int before = m_peer.Received();
    EXPECT_TRUE(WaitUntil([&] {
      SendThrough(out, header);
      return m_peer.Received() > before;
    })) << "round "
        << round;
    // The last frames still wait in the output's ring for the next cycle when the close begins.
    for (int i = 0; i < 8; ++i) SendThrough(out, header);
    Midi::midiOutUnprepareHeader(out, &header, sizeof header);
    ASSERT_EQ(Midi::midiOutClose(out), Midi::MMSYSERR_NOERROR);
  }
  EXPECT_GT(g_wrappedCycles.load(), 0) << "the process callbacks did not go through this file's wrappers";
}

// --- the simulator's ports --------------------------------------------------------------------

TEST_F(JackClose, TheSimulatorsPortsCloseWhileBothWaysCarryBytes) {
  const std::vector<uint8_t> reply = {0xF0, 0x7D, 0x10, 0x20, 0x30, 0xF7};
  for (int round = 0; round < kRounds; ++round) {
    Sim::CSimMidi sim;
    std::string error;
    std::atomic<int> received{0};
    ASSERT_TRUE(sim.OpenOutput(Sim::EMidiApi::kJack, "close-sim", error)) << error;
    ASSERT_TRUE(sim.OpenInput(
        Sim::EMidiApi::kJack, "close-sim", [&](const uint8_t*, size_t) { ++received; }, error))
        << error;
    ASSERT_TRUE(m_peer.ConnectTo("close-sim") && m_peer.ConnectTo("close-sim-01"));
    const int before = m_peer.Received();
    EXPECT_TRUE(WaitUntil([&] {
      sim.Send(reply.data(), reply.size());
      std::this_thread::sleep_for(2ms);
      return received.load() >= 2 && m_peer.Received() > before;
    })) << "round "
        << round;
    for (int i = 0; i < 20; ++i) sim.Send(reply.data(), reply.size());
    sim.CloseInput();
    sim.CloseOutput();
  }
}

}  // namespace
