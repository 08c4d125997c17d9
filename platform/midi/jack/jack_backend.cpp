#include "platform/midi/jack/jack_backend.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/midi/jack/jack_midi_port.h"

namespace Platform::Midi::Detail {
namespace {

jack_client_t* OpenProbe() { return OpenJackProbe(SystemClientName() + " probe"); }

bool JackPresent() {
  jack_client_t* probe = OpenProbe();
  if (!probe) return false;
  jack_client_close(probe);
  return true;
}

void ListJackPorts(bool input, std::vector<std::string>& ports) {
  jack_client_t* probe = OpenProbe();
  if (!probe) return;
  // A device to read from is a port that sends, and the other way round.
  const char** names =
      jack_get_ports(probe, nullptr, JACK_DEFAULT_MIDI_TYPE, input ? JackPortIsOutput : JackPortIsInput);
  for (size_t i = 0; names && names[i]; ++i) ports.emplace_back(names[i]);
  if (names) jack_free(names);
  jack_client_close(probe);
}

SReach JackReach() {
  SReach reach;
  reach.state = JackPresent() ? SReach::EState::kPresent : SReach::EState::kAbsent;
  if (reach.state == SReach::EState::kAbsent) {
    reach.why = "no JACK server is running";
    reach.fix = "start a JACK server";
  }
  return reach;
}

constexpr CPortBackend::SSystem kJack{NameKind::Jack, &JackPresent, &ListJackPorts, &JackReach, nullptr};

// Watches the device's port from before the open, so that the open can wait until JACK's
// graph carries the new connection (WaitUntilGraphCarries says why).
class CJackGraphWatch {
public:
  explicit CJackGraphWatch(const std::string& devicePort) : m_probe(OpenProbe()) {
    if (m_probe) m_port = jack_port_by_name(m_probe, devicePort.c_str());
    if (m_port) m_before = jack_port_connected(m_port);
  }
  ~CJackGraphWatch() {
    if (m_probe) jack_client_close(m_probe);
  }
  CJackGraphWatch(const CJackGraphWatch&) = delete;
  CJackGraphWatch& operator=(const CJackGraphWatch&) = delete;

  jack_client_t* Probe() const { return m_probe; }
  bool DeviceFound() const { return m_port != nullptr; }

  void WaitUntilConnected() {
    if (m_port) WaitUntilGraphCarries(m_probe, m_port, m_before, std::chrono::seconds(2));
  }

private:
  jack_client_t* m_probe = nullptr;
  jack_port_t* m_port = nullptr;
  int m_before = 0;
};

MMRESULT OpenResultCode(CJackMidiPort::EOpenResult result) {
  switch (result) {
    case CJackMidiPort::EOpenResult::kOk: return MMSYSERR_NOERROR;
    case CJackMidiPort::EOpenResult::kNoServer: return MMSYSERR_NODRIVER;
    case CJackMidiPort::EOpenResult::kNoPort: return MMSYSERR_ALLOCATED;
  }
  return MMSYSERR_ERROR;
}

class CJackInput final : public CInputConnection {
public:
  CJackMidiPort port;  // closed first when the connection goes: no more calls into the sink

  // JACK's process thread: hand the bytes on, nothing else.
  static void OnInput(const uint8_t* bytes, size_t length, void* sink) {
    static_cast<IInputSink*>(sink)->OnBytes(bytes, length);
  }
  // libjack's threads: the device's port or client, or the whole server, has gone.
  static void OnPeerGone(void* sink) { static_cast<IInputSink*>(sink)->OnGone(); }
  static void OnServerGone(const char*, void* sink) { OnPeerGone(sink); }
};

// Spaces the messages so that what can pile up between two process cycles always fits both
// the port's ring and the JACK port buffer.
class CJackOutput final : public COutputConnection {
public:
  CJackMidiPort port;
  size_t maxMessage = 0;
  size_t windowBudget = 0;
  std::chrono::steady_clock::duration period{};

  MMRESULT Send(const uint8_t* bytes, size_t length) override {
    if (HasGone()) return MIDIERR_NODEVICE;
    Space(length);
    return port.Send(bytes, length) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
  }
  size_t GetMaxMessageSize() const override { return maxMessage; }

  // libjack's threads: the device's port or client, or the whole server, has gone.
  static void OnPeerGone(void* self) { static_cast<CJackOutput*>(self)->ReportGone(); }
  static void OnServerGone(const char*, void* self) { OnPeerGone(self); }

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

CJackBackend::CJackBackend() : CPortBackend(kJack) {}

MMRESULT CJackBackend::OpenInput(const CDeviceEntry& device, IInputSink& sink,
                                 std::unique_ptr<CInputConnection>& connection) {
  CJackGraphWatch graph(device.key);
  if (!graph.Probe()) return MMSYSERR_NODRIVER;
  if (!graph.DeviceFound()) return MIDIERR_NODEVICE;
  auto input = std::make_unique<CJackInput>();
  CJackMidiPort::COptions options;
  options.clientName = SystemClientName();
  options.portName = "in";
  options.direction = CJackMidiPort::EDirection::kInput;
  options.onInput = &CJackInput::OnInput;
  options.inputContext = &sink;
  options.onPeerGone = &CJackInput::OnPeerGone;
  options.peerGoneContext = &sink;
  options.onShutdown = &CJackInput::OnServerGone;
  options.shutdownContext = &sink;
  std::string error;
  MMRESULT result = OpenResultCode(input->port.Open(options, error));
  if (result != MMSYSERR_NOERROR) return result;
  if (!input->port.Connect(device.key)) return MIDIERR_NODEVICE;
  graph.WaitUntilConnected();
  connection = std::move(input);
  return MMSYSERR_NOERROR;
}

MMRESULT CJackBackend::OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) {
  CJackGraphWatch graph(device.key);
  jack_client_t* probe = graph.Probe();
  if (!probe) return MMSYSERR_NODRIVER;
  if (!graph.DeviceFound()) return MIDIERR_NODEVICE;
  auto output = std::make_unique<CJackOutput>();
  size_t portBuffer = jack_port_type_get_buffer_size(probe, JACK_DEFAULT_MIDI_TYPE);
  jack_nframes_t frames = jack_get_buffer_size(probe);
  jack_nframes_t rate = jack_get_sample_rate(probe);
  // Two spacing windows can fall into one process cycle: each may fill half of the port
  // buffer and half of the port's ring.
  size_t budget = std::min((portBuffer > 64 ? portBuffer - 64 : 0) / 2, size_t(8000));
  output->windowBudget = std::max<size_t>(budget, 64);
  output->maxMessage = std::min(kMaxMessage, output->windowBudget - 16);
  double seconds = rate ? double(frames) / double(rate) : 0.02;
  output->period =
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  CJackMidiPort::COptions options;
  options.clientName = SystemClientName();
  options.portName = "out";
  options.direction = CJackMidiPort::EDirection::kOutput;
  options.onPeerGone = &CJackOutput::OnPeerGone;
  options.peerGoneContext = output.get();
  options.onShutdown = &CJackOutput::OnServerGone;
  options.shutdownContext = output.get();
  std::string error;
  MMRESULT result = OpenResultCode(output->port.Open(options, error));
  if (result != MMSYSERR_NOERROR) return result;
  if (!output->port.Connect(device.key)) return MIDIERR_NODEVICE;
  graph.WaitUntilConnected();
  connection = std::move(output);
  return MMSYSERR_NOERROR;
}

}  // namespace Platform::Midi::Detail
