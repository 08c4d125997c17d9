/*
 * Connects the simulator to the system's MIDI, either with virtual ports of its own (OpenInput and
 * OpenOutput) or behind an existing port (Attach). Received bytes arrive on a MIDI thread and go
 * straight to m_receiver, which is therefore set before an input opens; Send carries replies the
 * other way through whichever output is open. RtMidi errors met while a port opens become its
 * failure text, and later ones are counted. The loss of the JACK server is recorded on a libjack
 * thread for the owner to poll.
 */
#include "sim/sim_midi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <RtMidi.h>

namespace Sim {

namespace {

using Platform::Midi::CJackMidiPort;

// RtMidi's error callback: called on the thread that met the error; records it only.
void ErrorCallback(RtMidiError::Type, const std::string& text, void* user) {
  static_cast<CSimMidi*>(user)->OnError(text);
}

// RtMidi's input callback: called on its input thread; hands the bytes to the receiver.
void InputCallback(double, std::vector<unsigned char>* message, void* user) {
  // Points at the m_receiver member itself, not at a copy, so that member has to outlive the
  // RtMidi input.
  auto* receiver = static_cast<CSimMidi::Receiver*>(user);
  if (message != nullptr && !message->empty() && *receiver) (*receiver)(message->data(), message->size());
}

// Time code, timing clock and active sensing: not for the instrument.
bool IsIgnored(uint8_t status) { return status == 0xF1 || status == 0xF8 || status == 0xFE; }

}  // namespace

// Defined here, like the destructor, because the header only declares RtMidiIn and RtMidiOut, and
// their unique_ptr members need the complete types.
CSimMidi::CSimMidi() = default;

CSimMidi::~CSimMidi() {
  CloseInput();
  CloseOutput();
}

EMidiApi CSimMidi::ChooseApi(EMidiApi wanted) {
  if (wanted != EMidiApi::kAuto) return wanted;
  // Opening the device for reading and writing tests permission as well as presence. If it fails,
  // JACK is chosen without asking whether a server runs; CheckJackServer finds that out.
  const int fd = ::open("/dev/snd/seq", O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return EMidiApi::kAlsa;
  }
  return EMidiApi::kJack;
}

const char* CSimMidi::ApiName(EMidiApi api) {
  switch (api) {
    case EMidiApi::kAlsa: return "ALSA";
    case EMidiApi::kJack: return "JACK";
    default: return "auto";
  }
}

bool CSimMidi::CheckJackServer(std::string& error) {
  // A client must never start a server of its own.
  setenv("JACK_NO_START_SERVER", "1", 1);
  // The variable set above stays set for the whole process, so it also covers the clients that
  // OpenJack creates later. This client serves as a probe and is closed at once.
  jack_client_t* client = Platform::Midi::OpenJackProbe("trelm-drum-sim-probe");
  if (client == nullptr) {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    error = std::string("no JACK server is running") +
            (server != nullptr ? std::string(" (server name ") + server + ")" : "") +
            "; start one, for instance: jackd --no-realtime -d dummy";
    return false;
  }
  jack_client_close(client);
  return true;
}

void CSimMidi::OnError(const std::string& text) {
  m_lastError = text;
  // An error during opening is reported through the open call's text, so counting it here as well
  // would report it twice.
  if (!m_opening) ++m_lateErrors;
}

std::string CSimMidi::GetServerGoneReason() const {
  std::lock_guard<std::mutex> lock(m_reasonMutex);
  return m_serverGoneReason;
}

// JACK's process thread.
void CSimMidi::OnJackInput(const uint8_t* bytes, size_t length, void* self) {
  // Reads the first byte unconditionally, so length must be at least 1. RtMidi input needs no such
  // filter because ignoreTypes drops these messages.
  auto* midi = static_cast<CSimMidi*>(self);
  if (!IsIgnored(bytes[0]) && midi->m_receiver) midi->m_receiver(bytes, length);
}

// A thread of libjack's, once per port.
void CSimMidi::OnJackShutdown(const char* reason, void* self) {
  auto* midi = static_cast<CSimMidi*>(self);
  {
    // The reason is stored before the flag is set, so a thread that sees HasServerGone return true
    // finds it in place. With two ports reporting, the first non-empty reason is kept.
    std::lock_guard<std::mutex> lock(midi->m_reasonMutex);
    if (midi->m_serverGoneReason.empty()) midi->m_serverGoneReason = reason;
  }
  midi->m_serverGone.store(true);
}

bool CSimMidi::OpenJack(CJackMidiPort& port, CJackMidiPort::EDirection direction, const std::string& name,
                        std::string& error) {
  CJackMidiPort::COptions options;
  options.clientName = name;
  options.portName = name;
  options.direction = direction;
  options.onInput = &CSimMidi::OnJackInput;
  options.inputContext = this;
  options.onShutdown = &CSimMidi::OnJackShutdown;
  options.shutdownContext = this;
  return port.Open(options, error) == CJackMidiPort::EOpenResult::kOk;
}

bool CSimMidi::OpenOutput(EMidiApi api, const std::string& name, std::string& error) {
  m_opening = true;
  m_lastError.clear();
  if (api == EMidiApi::kJack) {
    // The result is not used: an empty m_lastError means success, so a failed Open has to leave a
    // text there.
    OpenJack(m_jackOut, CJackMidiPort::EDirection::kOutput, name, m_lastError);
  } else {
    // Errors come by two routes: the constructor runs before the callback is set and throws, while
    // later ones go through the callback into m_lastError. Both have to be looked at before the
    // port counts as open.
    try {
      m_out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, name);
      m_out->setErrorCallback(ErrorCallback, this);
      if (m_lastError.empty()) m_out->openVirtualPort(name);
    } catch (const RtMidiError& e) {
      m_lastError = e.getMessage();
    }
  }
  m_opening = false;
  if (!m_lastError.empty()) {
    error = "cannot open the output port on " + std::string(ApiName(api)) + ": " + m_lastError;
    m_out.reset();
    return false;
  }
  return true;
}

bool CSimMidi::OpenInput(EMidiApi api, const std::string& name, Receiver receiver, std::string& error) {
  m_opening = true;
  m_lastError.clear();
  // Set before either kind of port opens, because input can arrive as soon as one exists.
  m_receiver = std::move(receiver);
  if (api == EMidiApi::kJack) {
    OpenJack(m_jackIn, CJackMidiPort::EDirection::kInput, name, m_lastError);
  } else {
    try {
      m_in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, name);
      m_in->setErrorCallback(ErrorCallback, this);
      // System Exclusive is all it speaks; timing and active sensing are ignored.
      m_in->ignoreTypes(false, true, true);
      m_in->setCallback(InputCallback, &m_receiver);
      if (m_lastError.empty()) m_in->openVirtualPort(name);
    } catch (const RtMidiError& e) {
      m_lastError = e.getMessage();
    }
  }
  m_opening = false;
  if (!m_lastError.empty()) {
    error = "cannot open the input port on " + std::string(ApiName(api)) + ": " + m_lastError;
    m_in.reset();
    return false;
  }
  return true;
}

bool CSimMidi::Attach(EMidiApi api, const std::string& clientName, const std::string& target, Receiver receiver,
                      std::string& error) {
  m_receiver = std::move(receiver);
  if (api == EMidiApi::kAlsa) {
    if (m_attachment.Open(clientName, target, m_receiver, error)) return true;
    error = "cannot attach on ALSA: " + error;
    return false;
  }
  if (AttachJack(clientName, target, error)) return true;
  // AttachJack can fail with one or both clients open, or with the input already connected, so
  // both are closed here.
  m_jackIn.Close();
  m_jackOut.Close();
  error = "cannot attach on JACK: " + error;
  return false;
}

namespace {

// The one JACK MIDI port of `flags` (an output to listen to, an input to send to) that `target`
// names: its full name, its client's name or its own; empty with a text otherwise.
std::string FindJackPort(jack_client_t* client, const std::string& target, unsigned long flags, std::string& error) {
  const char** names = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
  std::vector<std::string> found;
  const std::string self = jack_get_client_name(client);
  for (size_t i = 0; names != nullptr && names[i] != nullptr; ++i) {
    const std::string full = names[i];
    const size_t colon = full.find(':');
    const std::string owner = full.substr(0, colon);
    // Passes over the simulator's own clients, which would otherwise match a target of the same
    // name: if the input client is "sim", the output client "sim-01" is skipped by its "sim-"
    // prefix.
    if (owner == self || owner.rfind(self + "-", 0) == 0) continue;
    // For "synth:midi_in" the target may be the full name, "synth" or "midi_in". A client with two
    // ports of the wanted direction is ambiguous by its client name and needs a more exact one.
    if (full == target || owner == target || (colon != std::string::npos && full.substr(colon + 1) == target))
      found.push_back(full);
  }
  if (names != nullptr) jack_free(names);
  const char* what = (flags & JackPortIsOutput) != 0 ? "output" : "input";
  if (found.size() == 1) return found[0];
  error = (found.empty() ? "no JACK MIDI " + std::string(what) + " port named '" + target + "'"
                         : "several JACK MIDI " + std::string(what) + " ports are named '" + target + "'");
  return {};
}

}  // namespace

bool CSimMidi::AttachJack(const std::string& clientName, const std::string& target, std::string& error) {
  if (!OpenJack(m_jackIn, CJackMidiPort::EDirection::kInput, clientName, error) ||
      !OpenJack(m_jackOut, CJackMidiPort::EDirection::kOutput, clientName, error))
    return false;
  // The directions are seen from the target: its output is what the simulator listens to, and its
  // input is where replies go.
  const std::string from = FindJackPort(m_jackIn.GetClient(), target, JackPortIsOutput, error);
  if (from.empty()) return false;
  const std::string to = FindJackPort(m_jackIn.GetClient(), target, JackPortIsInput, error);
  if (to.empty()) return false;
  if (!m_jackIn.Connect(from) || !m_jackOut.Connect(to)) {
    error = "JACK refused the connection to '" + from + "' or '" + to + "'";
    return false;
  }
  m_jackAttachedName = from == to ? from : from + "' / '" + to;
  return true;
}

std::string CSimMidi::GetAttachedName() const {
  return m_jackAttachedName.empty() ? m_attachment.GetAttachedName() : m_jackAttachedName;
}

void CSimMidi::Send(const uint8_t* bytes, size_t length) {
  // One route is used per call, the attachment first. With nothing open the bytes are dropped
  // without an error. Failed JACK sends are counted here; the attachment keeps its own count,
  // which GetLateErrors adds.
  if (m_attachment.IsOpen()) {
    m_attachment.Send(bytes, length);
  } else if (m_jackOut.IsOpen()) {
    if (!m_jackOut.Send(bytes, length)) ++m_lateErrors;
  } else if (m_out) {
    m_out->sendMessage(bytes, length);
  }
}

void CSimMidi::CloseInput() {
  // The attachment serves both directions, so on ALSA closing the input ends sending through it
  // too; last replies have to go out before this call.
  m_attachment.Close();
  m_jackIn.Close();
  if (!m_in) return;
  // The callback stays set until the port's client is gone: cancelling it first races with a
  // MIDI thread that is about to call it (the runner ignores input once stopped anyway).
  m_in->closePort();
  m_in.reset();
}

void CSimMidi::CloseOutput() {
  m_jackOut.Close();
  if (!m_out) return;
  m_out->closePort();
  m_out.reset();
}

}  // namespace Sim
