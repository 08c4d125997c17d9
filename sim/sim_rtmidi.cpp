#include "sim/sim_rtmidi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <RtMidi.h>

#if defined(TRELM_SIM_HAVE_JACK)
#include <jack/jack.h>
#endif

namespace Sim {

namespace {

// RtMidi's error callback: called on the thread that met the error; records it only.
void ErrorCallback(RtMidiError::Type, const std::string& text, void* user) {
  static_cast<CSimRtMidi*>(user)->OnError(text);
}

// RtMidi's input callback: called on its input thread; hands the bytes to the receiver.
void InputCallback(double, std::vector<unsigned char>* message, void* user) {
  auto* receiver = static_cast<CSimRtMidi::Receiver*>(user);
  if (message != nullptr && !message->empty() && *receiver) (*receiver)(message->data(), message->size());
}

RtMidi::Api ToRtApi(EMidiApi api) { return api == EMidiApi::kAlsa ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }

#if defined(TRELM_SIM_HAVE_JACK)
// libjack's message hooks: its own texts about a missing server would reach the terminal.
void JackSilent(const char*) {}
#endif

}  // namespace

CSimRtMidi::CSimRtMidi() = default;

CSimRtMidi::~CSimRtMidi() {
  CloseInput();
  CloseOutput();
}

EMidiApi CSimRtMidi::ChooseApi(EMidiApi wanted) {
  if (wanted != EMidiApi::kAuto) return wanted;
  const int fd = ::open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return EMidiApi::kAlsa;
  }
  return EMidiApi::kJack;
}

const char* CSimRtMidi::ApiName(EMidiApi api) {
  switch (api) {
    case EMidiApi::kAlsa: return "ALSA";
    case EMidiApi::kJack: return "JACK";
    default: return "auto";
  }
}

bool CSimRtMidi::CheckJackServer(std::string& error) {
  // A client must never start a server of its own.
  setenv("JACK_NO_START_SERVER", "1", 1);
#if defined(TRELM_SIM_HAVE_JACK)
  jack_set_error_function(JackSilent);
  jack_set_info_function(JackSilent);
  jack_status_t status{};
  jack_client_t* client = jack_client_open("trelm-drum-sim-probe", JackNoStartServer, &status);
  if (client == nullptr) {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    error = std::string("no JACK server is running") +
            (server != nullptr ? std::string(" (server name ") + server + ")" : "") +
            "; start one, for instance: jackd --no-realtime -d dummy";
    return false;
  }
  jack_client_close(client);
#else
  (void)error;
#endif
  return true;
}

void CSimRtMidi::OnError(const std::string& text) {
  m_lastError = text;
  if (!m_opening) ++m_lateErrors;
}

bool CSimRtMidi::OpenOutput(EMidiApi api, const std::string& name, std::string& error) {
  m_opening = true;
  m_lastError.clear();
  try {
    m_out = std::make_unique<RtMidiOut>(ToRtApi(api), name);
    m_out->setErrorCallback(ErrorCallback, this);
    if (m_lastError.empty()) m_out->openVirtualPort(name);
  } catch (const RtMidiError& e) {
    m_lastError = e.getMessage();
  }
  m_opening = false;
  if (!m_lastError.empty()) {
    error = "cannot open the output port on " + std::string(ApiName(api)) + ": " + m_lastError;
    m_out.reset();
    return false;
  }
  return true;
}

bool CSimRtMidi::OpenInput(EMidiApi api, const std::string& name, Receiver receiver, std::string& error) {
  m_opening = true;
  m_lastError.clear();
  m_receiver = std::move(receiver);
  try {
    m_in = std::make_unique<RtMidiIn>(ToRtApi(api), name);
    m_in->setErrorCallback(ErrorCallback, this);
    // System Exclusive is all it speaks; timing and active sensing are ignored.
    m_in->ignoreTypes(false, true, true);
    m_in->setCallback(InputCallback, &m_receiver);
    if (m_lastError.empty()) m_in->openVirtualPort(name);
  } catch (const RtMidiError& e) {
    m_lastError = e.getMessage();
  }
  m_opening = false;
  if (!m_lastError.empty()) {
    error = "cannot open the input port on " + std::string(ApiName(api)) + ": " + m_lastError;
    m_in.reset();
    return false;
  }
  return true;
}

void CSimRtMidi::Send(const uint8_t* bytes, size_t length) {
  if (m_out) m_out->sendMessage(bytes, length);
}

void CSimRtMidi::CloseInput() {
  if (!m_in) return;
  // The callback stays set until the port's client is gone: cancelling it first races with a
  // MIDI thread that is about to call it (the runner ignores input once stopped anyway).
  m_in->closePort();
  m_in.reset();
}

void CSimRtMidi::CloseOutput() {
  if (!m_out) return;
  m_out->closePort();
  m_out.reset();
}

}  // namespace Sim
