#pragma once
// One JACK client with one MIDI port, input or output: the one JACK client of the tool's JACK
// devices and of the simulator's JACK ports.
//
// Received events are handed on, one call per event, on JACK's process thread. Sent messages
// go through a ring that the process callback empties into the port buffer in the next cycle;
// a message that does not fit the port buffer in that cycle is dropped, so senders space their
// messages (the tool's JACK back end does).
//
// Closing keeps JACK's order: jack_deactivate first (once it has returned, no process callback
// runs), then the port is unregistered and the client closed, and only then is the ring freed.
// Freeing anything the callback uses before that races with a cycle already under way.
//
// The JACK server's own end (a server that quits or is killed) is reported once through the
// shutdown handler, on a thread of libjack's; sends then fail. The port this one is connected
// to going away (unregistered, or its client closed or killed) is reported through the peer
// handler, on libjack's notification thread.

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace Platform::Midi {

class CJackMidiPort {
public:
  // JACK's process thread: never blocks, never allocates. The bytes are valid during the call.
  using InputHandler = void (*)(const uint8_t* bytes, size_t length, void* context);
  // A thread of libjack's, once, when the server has gone; `reason` is the server's text.
  using ShutdownHandler = void (*)(const char* reason, void* context);
  // libjack's notification thread, once or more, when the port given to Connect has gone.
  using PeerGoneHandler = void (*)(void* context);

  enum class EDirection { kInput, kOutput };

  struct COptions {
    std::string clientName;  // JACK adds "-01" .. when the name is taken
    std::string portName;
    EDirection direction = EDirection::kInput;
    InputHandler onInput = nullptr;
    void* inputContext = nullptr;
    ShutdownHandler onShutdown = nullptr;
    void* shutdownContext = nullptr;
    PeerGoneHandler onPeerGone = nullptr;
    void* peerGoneContext = nullptr;
  };

  // Room for what a sender may queue between two cycles, 4 bytes of length per message.
  static constexpr size_t kRingBytes = 16384;
  static constexpr size_t kMaxMessage = kRingBytes / 2;

  CJackMidiPort() = default;
  ~CJackMidiPort() { Close(); }
  CJackMidiPort(const CJackMidiPort&) = delete;
  CJackMidiPort& operator=(const CJackMidiPort&) = delete;

  enum class EOpenResult { kOk, kNoServer, kNoPort };
  // Opens the client (never starting a server), registers the port and activates the client.
  // On failure nothing stays open and `error` says what failed.
  EOpenResult Open(const COptions& options, std::string& error);
  void Close();

  // Connects the port to another client's port (a full JACK port name): an input port from
  // that output, an output port to that input, and watches that port from then on. False when
  // JACK refuses.
  bool Connect(const std::string& otherPort);

  // Queues one message for the next cycle; waits while the ring is full. False for a message
  // longer than kMaxMessage, or once the server has gone.
  bool Send(const uint8_t* bytes, size_t length);

  bool IsOpen() const { return m_client != nullptr; }
  bool HasServerGone() const { return m_serverGone.load(std::memory_order_acquire); }
  std::string GetPortName() const;  // "client:port"
  jack_client_t* GetClient() const { return m_client; }

private:
  static int Process(jack_nframes_t frames, void* self);
  static void OnShutdown(jack_status_t code, const char* reason, void* self);
  static void OnPortRegistration(jack_port_id_t id, int registered, void* self);
  static void OnClientRegistration(const char* name, int registered, void* self);
  void PeerGone();
  void ProcessInput(void* buffer);
  void ProcessOutput(void* buffer);

  jack_client_t* m_client = nullptr;
  jack_port_t* m_port = nullptr;
  jack_ringbuffer_t* m_ring = nullptr;  // output only
  // As Open was given them; JACK's threads read them after activation.
  COptions m_options;
  std::atomic<bool> m_serverGone{false};
  std::mutex m_peerMutex;
  std::string m_peerPort;    // "client:port", guarded by m_peerMutex
  std::string m_peerClient;  // its client's name
};

// Opens a JACK client that registers nothing, for looking at the graph, quietly: it never
// starts a server, and libjack's own messages are silenced. Null when no server answers.
// Its name is `purpose` and this process's id. libjack names the socket on which a client
// takes the server's messages after the client alone, not its server, and removes it once the
// server has called: two clients of one name opening at once, on two servers of one user,
// take each other's socket, and one of the opens fails. Probes open and close all the time
// (every listing opens one); a name of their own keeps them out of the way of every other
// program's and every other process's clients, on any server.
jack_client_t* OpenJackProbe(const std::string& purpose);

// libjack prints its errors (a server that does not answer) unless told otherwise.
void SilenceJack();

// jack_connect returns once the server has taken a connection, but the graph that carries it
// runs only from a later process cycle: the server switches graphs when a cycle has been
// completed by every client, so on a busy machine the switch can lag by many cycles. A message
// queued before then leaves through an unconnected port and is lost. So whoever sends at once
// waits until `port` shows more than `before` connections in the graph that runs, and then for
// two cycles of it; at most `bound`, so that a stalled server cannot hold the caller. False
// when the bound passed first. `client` is any open client of the server.
bool WaitUntilGraphCarries(jack_client_t* client, jack_port_t* port, int before, std::chrono::milliseconds bound);

}  // namespace Platform::Midi
