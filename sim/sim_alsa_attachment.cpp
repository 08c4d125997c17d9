/*
 * Attaches the simulated instrument to one existing ALSA sequencer port and carries MIDI both
 * ways. Open finds the target, subscribes to it and starts an input thread, which hands incoming
 * messages to the receiver; Send goes out through the same subscriptions. The thread also follows
 * the sequencer's announcements, so m_attached drops when the target leaves and rises when it
 * returns, while m_open stays set until Close. Close stops the thread before it frees what the
 * thread uses.
 */
#include "sim/sim_alsa_attachment.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>

namespace Sim {

namespace {

// Readable and writable by subscription: a port that both sends and receives, as an interface's.
constexpr unsigned kDuplex =
    SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
// Time code, timing clock and active sensing: not for the instrument.
bool IsIgnored(uint8_t status) { return status == 0xF1 || status == 0xF8 || status == 0xFE; }
// Sizes both the decoder and the buffer InputLoop decodes into.
constexpr size_t kDecodeBytes = 256;
constexpr size_t kEncodeBytes = 16;  // short messages only: SysEx goes out as it is

}  // namespace

// Client "Synth" 20 with port "MIDI 1" 0 answers to "Synth", "MIDI 1", "Synth:MIDI 1" and "20:0".
// Comparisons are exact, and a client name alone matches each of its ports, which Open then
// refuses as ambiguous if several qualify.
bool CSimAlsaAttachment::Matches(const std::string& target, const std::string& clientName, const std::string& portName,
                                 int client, int port) {
  return target == clientName || target == portName || target == clientName + ":" + portName ||
         target == std::to_string(client) + ":" + std::to_string(port);
}

std::vector<CSimAlsaAttachment::CCandidate> CSimAlsaAttachment::FindTargets(const std::string& target) const {
  std::vector<CCandidate> found;
  snd_seq_client_info_t* clientInfo;
  snd_seq_port_info_t* portInfo;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  // -1 starts the walk before the first client; the port query below restarts the same way for
  // each client.
  snd_seq_client_info_set_client(clientInfo, -1);
  const int self = snd_seq_client_id(m_seq);
  while (snd_seq_query_next_client(m_seq, clientInfo) >= 0) {
    const int client = snd_seq_client_info_get_client(clientInfo);
    if (client == self || client == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(portInfo, client);
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(m_seq, portInfo) >= 0) {
      // All four capabilities are required, so a port that only sends or only receives is passed
      // over.
      if ((snd_seq_port_info_get_capability(portInfo) & kDuplex) != kDuplex) continue;
      const std::string clientName = snd_seq_client_info_get_name(clientInfo);
      const std::string portName = snd_seq_port_info_get_name(portInfo);
      const int port = snd_seq_port_info_get_port(portInfo);
      if (Matches(target, clientName, portName, client, port))
        found.push_back(
            {client, port, clientName + ":" + portName + " " + std::to_string(client) + ":" + std::to_string(port)});
    }
  }
  return found;
}

// The first subscription brings the target's messages in, the second carries the events of Send
// out to it.
bool CSimAlsaAttachment::Connect(int client, int port) {
  return snd_seq_connect_from(m_seq, m_port, client, port) >= 0 && snd_seq_connect_to(m_seq, m_port, client, port) >= 0;
}

bool CSimAlsaAttachment::Open(const std::string& clientName, const std::string& target, Receiver receiver,
                              std::string& error) {
  // Opening again drops the earlier attachment. Each failure below leaves through Close too, which
  // copes with a half-made state.
  Close();
  if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0) {
    m_seq = nullptr;
    error = "cannot open the ALSA sequencer (/dev/snd/seq)";
    return false;
  }
  snd_seq_set_client_name(m_seq, clientName.c_str());
  // Not for others to subscribe to, not exported: only the attached port is seen.
  m_port = snd_seq_create_simple_port(m_seq, "instrument",
                                      SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                      SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  const std::vector<CCandidate> found = m_port >= 0 ? FindTargets(target) : std::vector<CCandidate>{};
  if (m_port < 0) {
    error = "cannot create a sequencer port";
  } else if (found.empty()) {
    error = "no ALSA sequencer port named '" + target + "' that both sends and receives";
  } else if (found.size() > 1) {
    error = "several ALSA sequencer ports are named '" + target + "':";
    for (const CCandidate& c : found) error += " '" + c.name + "'";
    error += "; name one by client:port or by its address";
  } else if (snd_midi_event_new(kDecodeBytes, &m_decoder) < 0 || snd_midi_event_new(kEncodeBytes, &m_encoder) < 0) {
    error = "cannot create a MIDI event coder";
  } else if (!Connect(found[0].client, found[0].port)) {
    error = "cannot connect to '" + found[0].name + "'";
  } else if (snd_seq_connect_from(m_seq, m_port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
    error = "cannot follow the sequencer's announcements";
  } else if ((m_wakeFd = eventfd(0, EFD_CLOEXEC)) < 0) {
    error = "cannot create an eventfd";
  } else {
    snd_midi_event_no_status(m_decoder, 1);  // every message with its status byte
    // The target and the receiver are set before the thread starts, since InputLoop and OnAnnounce
    // read them there without a lock.
    m_target = target;
    m_receiver = std::move(receiver);
    m_targetClient = found[0].client;
    m_targetPort = found[0].port;
    m_attachedName = found[0].name;
    m_attached = true;
    m_thread = std::thread([this] { InputLoop(); });
    // Set last, when the port and the encoder that Send uses exist.
    m_open.store(true, std::memory_order_release);
    return true;
  }
  Close();
  return false;
}

// Must not be called from the receiver: that runs on m_thread, which cannot join itself.
void CSimAlsaAttachment::Close() {
  m_open.store(false, std::memory_order_release);
  if (m_thread.joinable()) {
    const uint64_t one = 1;
    if (write(m_wakeFd, &one, sizeof one) != sizeof one) std::perror("trelm-drum-sim: eventfd");
    // InputLoop uses the eventfd, the decoder and the sequencer handle, so they are released only
    // after it has returned. Each is then reset, and a second Close finds nothing to do.
    m_thread.join();
  }
  if (m_wakeFd >= 0) close(m_wakeFd);
  m_wakeFd = -1;
  if (m_decoder != nullptr) snd_midi_event_free(m_decoder);
  if (m_encoder != nullptr) snd_midi_event_free(m_encoder);
  m_decoder = m_encoder = nullptr;
  if (m_seq != nullptr) snd_seq_close(m_seq);
  m_seq = nullptr;
  m_port = -1;
  m_attached = false;
}

void CSimAlsaAttachment::Send(const uint8_t* bytes, size_t length) {
  if (!IsOpen() || length == 0) return;
  snd_seq_event_t event;
  snd_seq_ev_clear(&event);
  if (bytes[0] == 0xF0) {
    // The event only points at the caller's bytes. They need to last until the direct output below
    // returns, as nothing is queued.
    snd_seq_ev_set_sysex(&event, static_cast<unsigned>(length), const_cast<uint8_t*>(bytes));
  } else {
    // A short message: one event from its bytes.
    snd_midi_event_reset_encode(m_encoder);
    const long used = snd_midi_event_encode(m_encoder, bytes, static_cast<long>(length), &event);
    // An incomplete message, such as 90 3C without its velocity, yields no event and is dropped.
    if (used <= 0 || event.type == SND_SEQ_EVENT_NONE) return;
  }
  snd_seq_ev_set_source(&event, m_port);
  snd_seq_ev_set_subs(&event);
  snd_seq_ev_set_direct(&event);
  // A failed send counts as an error only while the target is attached.
  if (snd_seq_event_output_direct(m_seq, &event) < 0 && m_attached.load()) ++m_sendErrors;
}

void CSimAlsaAttachment::OnAnnounce(const snd_seq_event_t& event) {
  const snd_seq_addr_t& addr = event.data.addr;
  if (event.type == SND_SEQ_EVENT_PORT_EXIT || event.type == SND_SEQ_EVENT_CLIENT_EXIT) {
    // A client's exit takes all its ports with it, so the port number is compared only for a
    // port's exit.
    const bool ours =
        addr.client == m_targetClient && (event.type == SND_SEQ_EVENT_CLIENT_EXIT || addr.port == m_targetPort);
    // The exchange counts one departure even when a port's exit is followed by its client's.
    if (ours && m_attached.exchange(false)) ++m_departures;
    return;
  }
  if (event.type != SND_SEQ_EVENT_PORT_START || m_attached.load()) return;
  // A port has come: ours again when it has the name we were given.
  for (const CCandidate& c : FindTargets(m_target)) {
    // Only the port just announced is taken. The client number may have changed: a target given as
    // "Synth" is found again at 24:0 after 20:0, but one given as "20:0" is not.
    if (c.client == addr.client && c.port == addr.port && Connect(c.client, c.port)) {
      m_targetClient = c.client;
      m_targetPort = c.port;
      m_attached = true;
      ++m_returns;
      return;
    }
  }
}

// The sequencer's input thread: the attached port's messages and the system's announcements.
void CSimAlsaAttachment::InputLoop() {
  const int count = snd_seq_poll_descriptors_count(m_seq, POLLIN);
  std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
  snd_seq_poll_descriptors(m_seq, fds.data(), static_cast<unsigned>(count), POLLIN);
  // The last slot is the eventfd, by which Close ends a poll that has no timeout.
  fds[static_cast<size_t>(count)] = {m_wakeFd, POLLIN, 0};
  uint8_t bytes[kDecodeBytes];
  for (;;) {
    // A failed poll, for example one interrupted by a signal, is simply repeated.
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    if (fds.back().revents != 0) return;
    // Blocking mode (so that sends wait for room rather than fail): read only what poll
    // announced and what is buffered already.
    bool readable = false;
    for (size_t i = 0; i + 1 < fds.size(); ++i) readable = readable || (fds[i].revents & POLLIN) != 0;
    if (!readable) continue;
    snd_seq_event_t* event = nullptr;
    // Asking with 0 counts only events already in the library's buffer. Reading past them could
    // block where the eventfd cannot wake the thread.
    for (bool more = true; more; more = snd_seq_event_input_pending(m_seq, 0) > 0) {
      if (snd_seq_event_input(m_seq, &event) < 0 || event == nullptr) break;
      if (event->source.client == SND_SEQ_CLIENT_SYSTEM) {
        OnAnnounce(*event);
      } else if (event->source.client != m_targetClient || event->source.port != m_targetPort) {
        // Only what comes through the interface reaches the instrument.
      } else if (event->type == SND_SEQ_EVENT_SYSEX) {
        // Passed on as it comes: a long SysEx may arrive as several events, so the receiver can
        // get it in pieces. The bytes lie in the library's buffer and must be used or copied
        // during the call.
        if (m_receiver) m_receiver(static_cast<const uint8_t*>(event->data.ext.ptr), event->data.ext.len);
      } else {
        const long length = snd_midi_event_decode(m_decoder, bytes, sizeof bytes, event);
        // Events with no MIDI form decode to an error and are skipped. The test of bytes[0] relies
        // on Open having turned running status off; otherwise a repeated status would be left out
        // and a data byte would stand first.
        if (length > 0 && !IsIgnored(bytes[0]) && m_receiver) m_receiver(bytes, static_cast<size_t>(length));
      }
    }
  }
}

}  // namespace Sim
