#pragma once
// The simulator's MIDI ports on the system's MIDI interface, through RtMidi: a virtual input
// port (where the host sends to the instrument) and a virtual output port (where its replies
// come from), on the ALSA sequencer or on JACK. Clients and ports are all named after the
// instrument ("Trelm Drum"); JACK gives the second client the suffix "-01", which the tool's
// device lists drop, so the host sees one "Trelm Drum" among its inputs and its outputs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sim/sim_config.h"

class RtMidiIn;
class RtMidiOut;

namespace Sim {

class CSimRtMidi {
public:
  // Called on RtMidi's input thread (ALSA's input thread or JACK's process thread) with every
  // received message; it must only hand the bytes over (no waiting, no logging).
  using Receiver = std::function<void(const uint8_t* bytes, size_t length)>;

  CSimRtMidi();
  ~CSimRtMidi();
  CSimRtMidi(const CSimRtMidi&) = delete;
  CSimRtMidi& operator=(const CSimRtMidi&) = delete;

  // kAuto: ALSA when /dev/snd/seq can be opened, else JACK.
  static EMidiApi ChooseApi(EMidiApi wanted);
  static const char* ApiName(EMidiApi api);
  // For JACK: checks that a server runs, without starting one and without libjack's own
  // messages; false with a text when none answers.
  static bool CheckJackServer(std::string& error);

  // Opens the output port; false with a text (RtMidi prints nothing itself).
  bool OpenOutput(EMidiApi api, const std::string& name, std::string& error);
  // Opens the input port with System Exclusive enabled; false with a text.
  bool OpenInput(EMidiApi api, const std::string& name, Receiver receiver, std::string& error);
  // Any thread; serialised by the caller (the runner's worker is the only sender).
  void Send(const uint8_t* bytes, size_t length);
  void CloseInput();
  void CloseOutput();

  // Errors RtMidi reported after the ports were opened, counted for the summary.
  int GetLateErrors() const { return m_lateErrors; }

  // Called by RtMidi's error callback, on whichever thread met the error.
  void OnError(const std::string& text);

private:
  std::unique_ptr<RtMidiIn> m_in;
  std::unique_ptr<RtMidiOut> m_out;
  Receiver m_receiver;
  std::string m_lastError;
  bool m_opening = false;
  int m_lateErrors = 0;
};

}  // namespace Sim
