#include "platform/midi/rtmidi_backend.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/midi/midi_options.h"

namespace Platform::Midi::Detail {
namespace {

// RtMidi reports through this instead of printing (or throwing, once it is set). Called on the
// thread of the failing RtMidi call (the caller's, or RtMidi's input thread): it only marks the
// operation under way as failed, for a failure other than a warning.
void OnRtMidiError(RtMidiError::Type type, const std::string&, void* failed) {
  if (failed && type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
    static_cast<std::atomic<bool>*>(failed)->store(true);
}

// The libraries' message printers, called on any of their threads: they drop the message.
void QuietJack(const char*) {}
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The libraries print their own errors (a missing sequencer device, a JACK server that does
// not answer) unless told otherwise; this layer reports through result codes only.
void SilenceSystemLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
    snd_lib_error_set_handler(QuietAlsa);
    setenv("JACK_NO_START_SERVER", "1", 0);  // belt and braces beside JackNoStartServer
  });
}

std::string RtClientName() {
  std::string name = GetClientName();
  if (name.size() > 32) name.resize(32);
  return name;
}

jack_client_t* OpenJackProbe() {
  SilenceSystemLibraries();
  std::string name = RtClientName() + " probe";
  jack_status_t status;
  return jack_client_open(name.c_str(), JackNoStartServer, &status);
}

// jack_connect returns once the server has taken a connection, but the graph that carries it
// runs only from a later process cycle: the server switches graphs when a cycle has been
// completed by every client, so on a busy machine the switch can lag by many cycles. A message
// queued before then leaves through an unconnected port and is lost (the tool's first request,
// or the instrument's first reply). So an open waits until the device's port shows one more
// connection in the graph that runs, and then for two cycles of it; bounded, so that a stalled
// server cannot hold the open.
class CJackGraphWatch {
public:
  explicit CJackGraphWatch(const std::string& devicePort) : m_probe(OpenJackProbe()) {
    if (m_probe) m_port = jack_port_by_name(m_probe, devicePort.c_str());
    if (m_port) m_before = jack_port_connected(m_port);
  }
  ~CJackGraphWatch() {
    if (m_probe) jack_client_close(m_probe);
  }
  CJackGraphWatch(const CJackGraphWatch&) = delete;
  CJackGraphWatch& operator=(const CJackGraphWatch&) = delete;

  jack_client_t* Probe() const { return m_probe; }

  void WaitUntilConnected() {
    if (!m_port) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto waiting = [&] { return std::chrono::steady_clock::now() < deadline; };
    while (jack_port_connected(m_port) <= m_before && waiting()) Nap();
    const jack_nframes_t start = jack_last_frame_time(m_probe);
    const jack_nframes_t cycles = 2 * std::max<jack_nframes_t>(jack_get_buffer_size(m_probe), 1);
    while (jack_nframes_t(jack_last_frame_time(m_probe) - start) < cycles && waiting()) Nap();
  }

private:
  static void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

  jack_client_t* m_probe = nullptr;
  jack_port_t* m_port = nullptr;
  int m_before = 0;
};

bool AlsaPresent() {
  SilenceSystemLibraries();
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return false;
  snd_seq_close(seq);
  return true;
}

// RtMidi's thread (JACK's real-time thread for JACK): hand the bytes on, nothing else.
void OnRtMidiInput(double, std::vector<unsigned char>* message, void* sink) {
  if (message && !message->empty()) static_cast<IInputSink*>(sink)->OnBytes(message->data(), message->size());
}

template <class TMidi>
int FindPort(TMidi& midi, const std::string& rawName) {
  unsigned count = midi.getPortCount();
  for (unsigned i = 0; i < count; ++i)
    if (midi.getPortName(i) == rawName) return static_cast<int>(i);
  return -1;
}

class CRtMidiInput final : public CInputConnection {
public:
  std::atomic<bool> failed{false};
  std::unique_ptr<RtMidiIn> midi;  // destroying it ends RtMidi's input thread or JACK client
};

// Sends through RtMidi. For JACK it spaces the messages so that what can pile up between two
// process cycles always fits both RtMidi's ring and the JACK port buffer.
class CRtMidiOutput final : public COutputConnection {
public:
  std::atomic<bool> failed{false};
  std::unique_ptr<RtMidiOut> midi;
  size_t maxMessage = 0;
  size_t windowBudget = 0;  // 0: no spacing
  std::chrono::steady_clock::duration period{};

  MMRESULT Send(const uint8_t* bytes, size_t length) override {
    if (windowBudget) Space(length);
    failed.store(false);
    try {
      midi->sendMessage(bytes, length);
    } catch (const std::exception&) {
      return MMSYSERR_ERROR;
    }
    return failed.load() ? MMSYSERR_ERROR : MMSYSERR_NOERROR;
  }
  size_t GetMaxMessageSize() const override { return maxMessage; }

private:
  static constexpr size_t kEventOverhead = 16;

  void Space(size_t length) {
    auto now = std::chrono::steady_clock::now();
    if (now - m_windowStart >= period) {
      m_windowStart = now;
      m_windowBytes = 0;
    }
    size_t cost = length + kEventOverhead;
    if (m_windowBytes > 0 && m_windowBytes + cost > windowBudget) {
      std::this_thread::sleep_until(m_windowStart + period);
      m_windowStart = std::chrono::steady_clock::now();
      m_windowBytes = 0;
    }
    m_windowBytes += cost;
  }

  std::chrono::steady_clock::time_point m_windowStart{};
  size_t m_windowBytes = 0;
};

}  // namespace

CRtMidiBackend::CRtMidiBackend(RtMidi::Api api) : m_api(api) {}

bool CRtMidiBackend::IsSystemPresent() const {
  if (m_api == RtMidi::UNIX_JACK) {
    jack_client_t* probe = OpenJackProbe();
    if (!probe) return false;
    jack_client_close(probe);
    return true;
  }
  return AlsaPresent();
}

void CRtMidiBackend::ListDevices(bool input, std::vector<CDeviceEntry>& out) {
  if (!GetSystemDevicesEnabled() || !IsSystemPresent()) return;
  const std::string own = GetClientName();
  auto list = [&](auto& midi) {
    std::atomic<bool> failed{false};
    midi.setErrorCallback(&OnRtMidiError, &failed);
    unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      std::string raw = midi.getPortName(i);
      if (raw.empty() || ClientPart(raw, GetNameKind()) == own) continue;  // our own ports
      CDeviceEntry entry;
      entry.name = MakeDeviceName(raw, GetNameKind());
      entry.key = raw;
      entry.backend = this;
      out.push_back(std::move(entry));
    }
    midi.setErrorCallback(nullptr, nullptr);
  };
  try {
    if (input) {
      RtMidiIn midi(m_api, RtClientName());
      list(midi);
    } else {
      RtMidiOut midi(m_api, RtClientName());
      list(midi);
    }
  } catch (const std::exception&) {
    // The system went away between the probe and the listing: nothing to list.
  }
}

MMRESULT CRtMidiBackend::OpenInput(const CDeviceEntry& device, IInputSink& sink,
                                   std::unique_ptr<CInputConnection>& connection) {
  if (!IsSystemPresent()) return MMSYSERR_NODRIVER;
  std::unique_ptr<CJackGraphWatch> graph;
  if (m_api == RtMidi::UNIX_JACK) graph = std::make_unique<CJackGraphWatch>(device.key);
  auto input = std::make_unique<CRtMidiInput>();
  try {
    input->midi = std::make_unique<RtMidiIn>(m_api, RtClientName());
    input->midi->setErrorCallback(&OnRtMidiError, &input->failed);
    // Every message, timing clock, time code and active sensing included, as the virtual back
    // end delivers them: the stream passes each on, and what to ignore is the receiver's choice.
    // On ALSA a SysEx longer than 256 bytes comes in chunks, and RtMidi appends a real-time
    // event that arrives between two of them to the unfinished SysEx and hands the rest on
    // without its F0. The bytes still form the wire's stream, in which a real-time byte may sit
    // inside a SysEx: the stream's parser puts it out on its own and goes on with the SysEx.
    input->midi->ignoreTypes(false, false, false);
    int index = FindPort(*input->midi, device.key);
    if (index < 0) return MIDIERR_NODEVICE;
    input->midi->setCallback(&OnRtMidiInput, &sink);
    input->midi->openPort(static_cast<unsigned>(index), "in");
  } catch (const std::exception&) {
    return MMSYSERR_ERROR;
  }
  if (input->failed.load() || !input->midi->isPortOpen()) return MMSYSERR_ALLOCATED;
  if (graph) graph->WaitUntilConnected();
  connection = std::move(input);
  return MMSYSERR_NOERROR;
}

MMRESULT CRtMidiBackend::OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) {
  auto output = std::make_unique<CRtMidiOutput>();
  output->maxMessage = kAlsaMaxMessage;
  std::unique_ptr<CJackGraphWatch> graph;
  if (m_api == RtMidi::UNIX_JACK) {
    graph = std::make_unique<CJackGraphWatch>(device.key);
    jack_client_t* probe = graph->Probe();
    if (!probe) return MMSYSERR_NODRIVER;
    size_t portBuffer = jack_port_type_get_buffer_size(probe, JACK_DEFAULT_MIDI_TYPE);
    jack_nframes_t frames = jack_get_buffer_size(probe);
    jack_nframes_t rate = jack_get_sample_rate(probe);
    // Two spacing windows can fall into one process cycle: each may fill half of the port
    // buffer and half of RtMidi's 16 KB ring.
    size_t budget = std::min((portBuffer > 64 ? portBuffer - 64 : 0) / 2, size_t(8000));
    output->windowBudget = std::max<size_t>(budget, 64);
    output->maxMessage = std::min(kJackMaxMessage, output->windowBudget - 16);
    double seconds = rate ? double(frames) / double(rate) : 0.02;
    output->period =
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  } else if (!AlsaPresent()) {
    return MMSYSERR_NODRIVER;
  }
  try {
    output->midi = std::make_unique<RtMidiOut>(m_api, RtClientName());
    output->midi->setErrorCallback(&OnRtMidiError, &output->failed);
    int index = FindPort(*output->midi, device.key);
    if (index < 0) return MIDIERR_NODEVICE;
    output->midi->openPort(static_cast<unsigned>(index), "out");
  } catch (const std::exception&) {
    return MMSYSERR_ERROR;
  }
  if (output->failed.load() || !output->midi->isPortOpen()) return MMSYSERR_ALLOCATED;
  if (graph) graph->WaitUntilConnected();
  connection = std::move(output);
  return MMSYSERR_NOERROR;
}

}  // namespace Platform::Midi::Detail
