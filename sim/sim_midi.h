#pragma once
// The simulator's MIDI ports on the system's MIDI interface: a virtual input port (where the
// host sends to the instrument) and a virtual output port (where its replies come from), on
// the ALSA sequencer (through RtMidi) or on JACK (through the MIDI layer's JACK client,
// platform/midi/jack/jack_midi_port.h). Clients and ports are all named after the instrument
// ("Trelm Drum"); JACK gives the second client the suffix "-01", which the tool's device lists
// drop, so the host sees one "Trelm Drum" among its inputs and its outputs.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/midi/jack/jack_midi_port.h"
#include "sim/sim_alsa_attachment.h"
#include "sim/sim_config.h"

class RtMidiIn;
class RtMidiOut;

namespace Sim {

class CSimMidi {
public:
  // Called on the MIDI input thread (ALSA's input thread or JACK's process thread) with the
  // received bytes; it must only hand them over (no waiting, no logging). System Exclusive
  // comes whole or in pieces; timing clock, time code and active sensing are left out.
  using Receiver = std::function<void(const uint8_t* bytes, size_t length)>;

  CSimMidi();
  ~CSimMidi();
  CSimMidi(const CSimMidi&) = delete;
  CSimMidi& operator=(const CSimMidi&) = delete;

  // kAuto: ALSA when /dev/snd/seq can be opened, else JACK.
  static EMidiApi ChooseApi(EMidiApi wanted);
  static const char* ApiName(EMidiApi api);
  // For JACK: checks that a server runs, without starting one and without libjack's own
  // messages; false with a text when none answers.
  static bool CheckJackServer(std::string& error);

  // Opens the output port; false with a text (nothing is printed).
  bool OpenOutput(EMidiApi api, const std::string& name, std::string& error);
  // Opens the input port with System Exclusive enabled; false with a text.
  bool OpenInput(EMidiApi api, const std::string& name, Receiver receiver, std::string& error);
  // Instead of ports of its own: sits behind the existing port `target` (on ALSA
  // CSimAlsaAttachment's names; on JACK a port's full name, its client's or its own name),
  // receiving what is sent to it and replying through it, from a client named `clientName`.
  bool Attach(EMidiApi api, const std::string& clientName, const std::string& target, Receiver receiver,
              std::string& error);
  // The attached port's name; how often it has gone and come back (ALSA only).
  std::string GetAttachedName() const;
  int GetDepartures() const { return m_attachment.GetDepartures(); }
  int GetReturns() const { return m_attachment.GetReturns(); }

  // Any thread; serialised by the caller (the runner's worker is the only sender).
  void Send(const uint8_t* bytes, size_t length);
  void CloseInput();
  void CloseOutput();

  // Errors met after the ports were opened, counted for the summary.
  int GetLateErrors() const { return m_lateErrors.load() + m_attachment.GetSendErrors(); }

  // JACK only: true once the server has gone (quit or killed), with the server's words.
  bool HasServerGone() const { return m_serverGone.load(); }
  std::string GetServerGoneReason() const;

  // Called by RtMidi's error callback, on whichever thread met the error.
  void OnError(const std::string& text);

private:
  static void OnJackInput(const uint8_t* bytes, size_t length, void* self);
  static void OnJackShutdown(const char* reason, void* self);
  bool OpenJack(Platform::Midi::CJackMidiPort& port, Platform::Midi::CJackMidiPort::EDirection direction,
                const std::string& name, std::string& error);
  bool AttachJack(const std::string& clientName, const std::string& target, std::string& error);

  // What the ports' threads use comes first, so that it outlives the ports.
  Receiver m_receiver;
  std::string m_lastError;
  bool m_opening = false;
  std::atomic<int> m_lateErrors{0};
  std::atomic<bool> m_serverGone{false};
  mutable std::mutex m_reasonMutex;
  std::string m_serverGoneReason;
  std::unique_ptr<RtMidiIn> m_in;
  std::unique_ptr<RtMidiOut> m_out;
  Platform::Midi::CJackMidiPort m_jackIn;
  Platform::Midi::CJackMidiPort m_jackOut;
  CSimAlsaAttachment m_attachment;
  std::string m_jackAttachedName;
};

}  // namespace Sim
