#pragma once
// The simulator behind an existing ALSA sequencer port, as a real instrument sits behind its USB
// MIDI interface: what is sent to that port's device reaches the instrument, and the instrument's
// replies leave through it. The gadget side of a USB MIDI gadget ("f_midi") is such a port.
//
// The simulator's own port is neither readable nor writable by subscription and not exported,
// so programs that list the sequencer's ports (the tool among them) do not see it: only the
// interface is there, as with a real instrument. When the port goes (the interface is
// unplugged) and comes back under the same name, the simulator connects to it again, as the
// instrument's cable still sits in the interface.

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Sim {

class CSimAlsaAttachment {
public:
  // The sequencer's input thread: the received bytes, whole SysEx or a piece of it, or one
  // short message; it must only hand them over.
  using Receiver = std::function<void(const uint8_t* bytes, size_t length)>;

  CSimAlsaAttachment() = default;
  ~CSimAlsaAttachment() { Close(); }
  CSimAlsaAttachment(const CSimAlsaAttachment&) = delete;
  CSimAlsaAttachment& operator=(const CSimAlsaAttachment&) = delete;

  // Opens the client `clientName`, finds the port `target` (see Matches) and connects to it
  // both ways; false with a text when there is no sequencer, no such port, or several.
  bool Open(const std::string& clientName, const std::string& target, Receiver receiver, std::string& error);
  // On the thread that calls it (it may interrupt itself with SIGUSR1): what the interface has
  // not passed on within half a second is dropped.
  void Close();

  // The attached port as "client:port C:P", for the log.
  std::string GetAttachedName() const { return m_attachedName; }
  // Counts of the port's departures and returns since Open (read by the main loop).
  int GetDepartures() const { return m_departures.load(); }
  int GetReturns() const { return m_returns.load(); }
  bool IsAttached() const { return m_attached.load(); }
  bool IsOpen() const { return m_open.load(std::memory_order_acquire); }

  // Any thread; serialised by the caller. A message sent while the port is away is lost, as
  // on a cable into an unplugged interface.
  void Send(const uint8_t* bytes, size_t length);
  int GetSendErrors() const { return m_sendErrors.load(); }

  // A port names the target when `target` is its client's name, its own name, "client:port",
  // or its address "C:P".
  static bool Matches(const std::string& target, const std::string& clientName, const std::string& portName, int client,
                      int port);

private:
  struct CCandidate {
    int client;
    int port;
    std::string name;
  };
  std::vector<CCandidate> FindTargets(const std::string& target) const;
  bool Connect(int client, int port);
  void InputLoop();
  void OnAnnounce(const snd_seq_event_t& event);

  snd_seq_t* m_seq = nullptr;
  snd_midi_event_t* m_decoder = nullptr;  // the input thread's
  snd_midi_event_t* m_encoder = nullptr;  // Send's
  int m_port = -1;
  std::string m_target;
  Receiver m_receiver;
  int m_targetClient = -1;
  int m_targetPort = -1;
  std::string m_attachedName;
  // Set once Open has made everything that Send uses, which other threads (the runner's noise
  // among them) may call from the moment the runner exists.
  std::atomic<bool> m_open{false};
  std::atomic<bool> m_attached{false};
  std::atomic<int> m_departures{0};
  std::atomic<int> m_returns{0};
  std::atomic<int> m_sendErrors{0};
  int m_wakeFd = -1;  // an eventfd that ends the input thread
  std::thread m_thread;
};

}  // namespace Sim
