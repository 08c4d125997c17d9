/*
 * Listens to the sequencer's system announcements on a background thread and tells registered
 * sinks when their port, or the client owning it, goes away. The first registration opens the
 * connection and starts the thread; if that fails nothing is kept, and the next registration tries
 * again. One mutex guards the list and is held while sinks are called, so OnGone must not register
 * or unregister: the mutex is not recursive and the thread would block itself.
 */
#include "platform/midi/alsa/announce_watch.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/midi/api/midi_options.h"

namespace Platform::Midi::Detail {
namespace {

class CAnnounceWatch {
public:
  static CAnnounceWatch& Get() {
    // Never deleted, because the detached thread goes on using the mutex and the list while the
    // program exits.
    static CAnnounceWatch* watch = new CAnnounceWatch;  // its thread runs to the program's end
    return *watch;
  }

  bool Watch(const SAlsaAddress& address, IGoneSink* sink) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_seq && !Start()) return false;
    m_watches.push_back({address, sink});
    return true;
  }

  void Unwatch(IGoneSink* sink) {
    // The thread tells the sinks under this lock: once it is taken, no call is under way.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Removes every entry of the sink, whatever its address; a sink registered twice is gone after
    // one call.
    m_watches.erase(std::remove_if(m_watches.begin(), m_watches.end(), [&](const SWatch& w) { return w.sink == sink; }),
                    m_watches.end());
  }

private:
  struct SWatch {
    SAlsaAddress address;
    IGoneSink* sink;
  };

  // With the lock held.
  bool Start() {
    snd_seq_t* seq = nullptr;
    // Non-blocking, so that reading an empty queue returns an error and Run goes back to poll.
    if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK) < 0) return false;
    std::string name = GetClientName() + " watch";
    if (name.size() > 63) name.resize(63);
    snd_seq_set_client_name(seq, name.c_str());
    // Writable, but not to subscriptions of others: it is no device, and no list shows it.
    const int port =
        snd_seq_create_simple_port(seq, "announcements", SND_SEQ_PORT_CAP_WRITE, SND_SEQ_PORT_TYPE_APPLICATION);
    if (port < 0 || snd_seq_connect_from(seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) < 0) {
      snd_seq_close(seq);
      return false;
    }
    try {
      // The handle is passed as an argument because m_seq is set only after the thread has
      // started, which keeps a failed start repeatable.
      std::thread(&CAnnounceWatch::Run, this, seq).detach();
    } catch (const std::system_error&) {
      snd_seq_close(seq);
      return false;
    }
    m_seq = seq;
    return true;
  }

  void Run(snd_seq_t* seq) {
    const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
    std::vector<pollfd> fds(static_cast<size_t>(std::max(count, 1)));
    snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
    for (;;) {
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      snd_seq_event_t* event = nullptr;
      int left;
      // -ENOSPC reports that the input queue overflowed and events were lost; reading goes on with
      // what follows. Other negative results, such as -EAGAIN on an empty queue, end the loop.
      while ((left = snd_seq_event_input(seq, &event)) >= 0 || left == -ENOSPC) {
        if (left >= 0 && event) Handle(*event);
      }
    }
  }

  void Handle(const snd_seq_event_t& event) {
    if (event.type != SND_SEQ_EVENT_PORT_EXIT && event.type != SND_SEQ_EVENT_CLIENT_EXIT) return;
    const bool wholeClient = event.type == SND_SEQ_EVENT_CLIENT_EXIT;
    const int client = event.data.addr.client;
    const int port = event.data.addr.port;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SWatch& watch : m_watches) {
      // A client's exit matches all its watched ports: with 20:0 watched, the exit of client 20
      // counts, while that of port 20:1 alone does not.
      if (watch.address.client == client && (wholeClient || watch.address.port == port)) watch.sink->OnGone();
    }
  }

  std::mutex m_mutex;
  snd_seq_t* m_seq = nullptr;  // set once the watch runs
  std::vector<SWatch> m_watches;
};

}  // namespace

bool WatchAlsaPort(const SAlsaAddress& address, IGoneSink* sink) { return CAnnounceWatch::Get().Watch(address, sink); }

void UnwatchAlsaPort(IGoneSink* sink) { CAnnounceWatch::Get().Unwatch(sink); }

}  // namespace Platform::Midi::Detail
