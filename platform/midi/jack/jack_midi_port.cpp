/*
 * Opens a JACK client with one MIDI port and moves messages between JACK's process thread and the
 * rest of the program. Open registers the port and callbacks and then activates the client, and
 * Connect ties the port to its peer. Input events go straight from the process callback to the
 * handler, while output passes through a ring that Send fills and the callback drains, so the
 * callback takes no lock. The peer's names are shared with libjack's notification callbacks under
 * a mutex, and an atomic flag tells senders that the server has gone.
 */
#include "platform/midi/jack/jack_midi_port.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace Platform::Midi {
namespace {

// libjack's message printers, called on any of its threads: they drop the message.
void QuietJack(const char*) {}

// Each queued message is its length followed by its bytes.
using MessageLength = uint32_t;

}  // namespace

void SilenceJack() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(QuietJack);
    jack_set_info_function(QuietJack);
    // The last argument, 0, keeps a value that the environment already holds.
    setenv("JACK_NO_START_SERVER", "1", 0);  // belt and braces beside JackNoStartServer
  });
}

namespace {

jack_client_t* OpenQuietly(const std::string& clientName) {
  SilenceJack();
  jack_status_t status;
  // The status goes unread: a null client is the one sign of failure that callers see.
  // JackUseExactName is not passed, so the client's final name may differ from the one asked for.
  return jack_client_open(clientName.c_str(), JackNoStartServer, &status);
}

}  // namespace

jack_client_t* OpenJackProbe(const std::string& purpose) {
  return OpenQuietly(purpose + " " + std::to_string(getpid()));
}

CJackMidiPort::EOpenResult CJackMidiPort::Open(const COptions& options, std::string& error) {
  // Lets an open object be opened again. The options are stored next, before any callback is
  // registered, because the callbacks read them.
  Close();
  m_options = options;
  m_serverGone.store(false);
  m_client = OpenQuietly(options.clientName);
  if (!m_client) {
    error = "the JACK server does not answer";
    return EOpenResult::kNoServer;
  }
  const bool input = m_options.direction == EDirection::kInput;
  m_port = jack_port_register(m_client, options.portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                              input ? JackPortIsInput : JackPortIsOutput, 0);
  if (!m_port) {
    error = "JACK refused the port \"" + options.portName + "\"";
    // The full name is "client:port", hence the 1 for the colon, and JACK's limit counts the
    // terminating zero. With a limit of 256, names of 200 and 55 characters make 256 and are
    // already too long.
    if (options.clientName.size() + options.portName.size() + 1 >= size_t(jack_port_name_size()))
      error += " (name too long)";
    Close();
    return EOpenResult::kNoPort;
  }
  // Must exist before the activation, since ProcessOutput uses the ring without testing it. A
  // failed allocation is caught together with the activation below.
  if (!input) m_ring = jack_ringbuffer_create(kRingBytes);
  jack_set_process_callback(m_client, &CJackMidiPort::Process, this);
  jack_on_info_shutdown(m_client, &CJackMidiPort::OnShutdown, this);
  if (m_options.onPeerGone) {
    // Before the activation, as JACK requires of every callback.
    jack_set_port_registration_callback(m_client, &CJackMidiPort::OnPortRegistration, this);
    jack_set_client_registration_callback(m_client, &CJackMidiPort::OnClientRegistration, this);
  }
  if ((!input && !m_ring) || jack_activate(m_client) != 0) {
    error = "the JACK server did not take the client";
    Close();
    return EOpenResult::kNoServer;
  }
  return EOpenResult::kOk;
}

void CJackMidiPort::Close() {
  // Makes a second Close, or one on a port that was never opened, do nothing. The checks below
  // also let it clean up an Open that failed halfway.
  if (!m_client) return;
  // Once this returns, no process callback runs: what it uses may go after it.
  jack_deactivate(m_client);
  if (m_port) jack_port_unregister(m_client, m_port);
  jack_client_close(m_client);
  m_client = nullptr;
  m_port = nullptr;
  if (m_ring) jack_ringbuffer_free(m_ring);
  m_ring = nullptr;
}

bool CJackMidiPort::Connect(const std::string& otherPort) {
  if (!m_client || !m_port) return false;
  const char* own = jack_port_name(m_port);
  {
    // Stored before jack_connect, so that a peer that vanishes during the call is still
    // recognised. "synth:out" gives the client "synth"; a name without a colon is taken whole.
    std::lock_guard<std::mutex> lock(m_peerMutex);
    m_peerPort = otherPort;
    m_peerClient = otherPort.substr(0, otherPort.find(':'));
  }
  const int result = m_options.direction == EDirection::kInput ? jack_connect(m_client, otherPort.c_str(), own)
                                                               : jack_connect(m_client, own, otherPort.c_str());
  // EEXIST means that the two ports are already connected, which is what the caller wants.
  return result == 0 || result == EEXIST;
}

std::string CJackMidiPort::GetPortName() const { return m_port ? jack_port_name(m_port) : std::string(); }

bool CJackMidiPort::Send(const uint8_t* bytes, size_t length) {
  if (!m_ring || length == 0 || length > kMaxMessage) return false;
  // A 3-byte message needs 7 bytes. The longest, 8192, needs 8196 and fits an empty ring, so the
  // wait below can end.
  const size_t need = sizeof(MessageLength) + length;
  // Senders space their messages; the ring fills only when the server has stopped its cycles.
  while (jack_ringbuffer_write_space(m_ring) < need) {
    if (HasServerGone()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Asked again because the loop does not run at all when there is room.
  if (HasServerGone()) return false;
  const MessageLength header = MessageLength(length);
  jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(&header), sizeof header);
  jack_ringbuffer_write(m_ring, reinterpret_cast<const char*>(bytes), length);
  return true;
}

int CJackMidiPort::Process(jack_nframes_t frames, void* self) {
  auto* port = static_cast<CJackMidiPort*>(self);
  void* buffer = jack_port_get_buffer(port->m_port, frames);
  // Without a buffer the cycle is skipped; queued output stays in the ring for a later one.
  if (!buffer) return 0;
  if (port->m_options.direction == EDirection::kInput)
    port->ProcessInput(buffer);
  else
    port->ProcessOutput(buffer);
  return 0;
}

void CJackMidiPort::ProcessInput(void* buffer) {
  const uint32_t count = jack_midi_get_event_count(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    // Empty events are skipped, and the event's time within the cycle is not passed on.
    if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0 && m_options.onInput)
      m_options.onInput(event.buffer, event.size, m_options.inputContext);
  }
}

void CJackMidiPort::ProcessOutput(void* buffer) {
  // JACK wants the buffer cleared in each cycle before events are reserved, even when nothing is
  // queued.
  jack_midi_clear_buffer(buffer);
  MessageLength length = 0;
  // A message counts once both its length and its bytes are in the ring.
  while (jack_ringbuffer_peek(m_ring, reinterpret_cast<char*>(&length), sizeof length) == sizeof length &&
         jack_ringbuffer_read_space(m_ring) >= sizeof length + length) {
    // The length was only peeked at, so an incomplete message stays whole for the next cycle. From
    // here both branches consume exactly its bytes, which leaves the ring at the next length.
    // Events all get time 0 and keep their queue order.
    jack_ringbuffer_read_advance(m_ring, sizeof length);
    if (jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, length))
      jack_ringbuffer_read(m_ring, reinterpret_cast<char*>(event), length);
    else
      jack_ringbuffer_read_advance(m_ring, length);  // the port buffer is full: dropped
  }
}

void CJackMidiPort::OnShutdown(jack_status_t, const char* reason, void* self) {
  auto* port = static_cast<CJackMidiPort*>(self);
  // The flag is set before the handler runs, which frees a Send waiting for room, and the exchange
  // lets just the first call through.
  if (port->m_serverGone.exchange(true, std::memory_order_acq_rel)) return;
  if (port->m_options.onShutdown) port->m_options.onShutdown(reason ? reason : "", port->m_options.shutdownContext);
}

void CJackMidiPort::PeerGone() {
  if (m_options.onPeerGone) m_options.onPeerGone(m_options.peerGoneContext);
}

void CJackMidiPort::OnPortRegistration(jack_port_id_t id, int registered, void* self) {
  auto* port = static_cast<CJackMidiPort*>(self);
  if (registered) return;
  // The port is still known by its id while its unregistration is told.
  jack_port_t* gone = jack_port_by_id(port->m_client, id);
  const char* name = gone ? jack_port_name(gone) : nullptr;
  bool peer;
  {
    std::lock_guard<std::mutex> lock(port->m_peerMutex);
    peer = name && !port->m_peerPort.empty() && port->m_peerPort == name;
  }
  // Called after the mutex is released, so the handler does not run under it.
  if (peer) port->PeerGone();
}

void CJackMidiPort::OnClientRegistration(const char* name, int registered, void* self) {
  auto* port = static_cast<CJackMidiPort*>(self);
  if (registered || !name) return;
  bool peer;
  {
    std::lock_guard<std::mutex> lock(port->m_peerMutex);
    // Compares the client's name alone, so this can report the same loss as OnPortRegistration
    // does.
    peer = !port->m_peerClient.empty() && port->m_peerClient == name;
  }
  if (peer) port->PeerGone();
}

bool WaitUntilGraphCarries(jack_client_t* client, jack_port_t* port, int before, std::chrono::milliseconds bound) {
  // One deadline covers both waits below, so they share the bound.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto waiting = [&] { return std::chrono::steady_clock::now() < deadline; };
  auto nap = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  while (jack_port_connected(port) <= before)
    if (waiting())
      nap();
    else
      return false;
  const jack_nframes_t start = jack_last_frame_time(client);
  // At least 1 frame per cycle is assumed, so the second wait never has a target of zero.
  const jack_nframes_t cycles = 2 * std::max<jack_nframes_t>(jack_get_buffer_size(client), 1);
  // The unsigned difference survives the frame counter's wrap: from 0xFFFFFF00 to 0x00000100 is
  // 512 frames, two cycles of 256.
  while (jack_nframes_t(jack_last_frame_time(client) - start) < cycles)
    if (waiting())
      nap();
    else
      return false;
  return true;
}

}  // namespace Platform::Midi
