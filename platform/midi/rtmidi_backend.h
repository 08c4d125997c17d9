#pragma once
// System MIDI through RtMidi: the ports of the ALSA sequencer or of a JACK server, one API per
// back end object.
//
// Each API is opened by name, and only after a quiet probe shows its system is there: no
// sequencer or no JACK server lists no devices, starts no server (JACK clients are opened with
// JackNoStartServer) and prints nothing (the libraries' own error printers and RtMidi's are
// silenced).
//
// Received bytes are handed to the layer's ring on RtMidi's thread (JACK's real-time thread
// for JACK: copied, never blocking). SysEx is asked for explicitly; RtMidi joins ALSA's SysEx
// pieces into whole messages. A send returns once RtMidi has the bytes, not when they are on
// the wire. JACK carries at most kJackMaxMessage bytes per message (RtMidi's ring would drop a
// longer one silently); longer sends fail with MIDIERR_MSGTOOLONG.

#include <rtmidi/RtMidi.h>

#include "platform/midi/backend.h"
#include "platform/midi/device_name.h"

namespace Platform::Midi::Detail {

class CRtMidiBackend final : public CBackend {
public:
  static constexpr size_t kJackMaxMessage = 8192;
  static constexpr size_t kAlsaMaxMessage = size_t(1) << 20;

  explicit CRtMidiBackend(RtMidi::Api api);

  void ListDevices(bool input, std::vector<CDeviceEntry>& out) override;
  MMRESULT OpenInput(const CDeviceEntry& device, IInputSink& sink,
                     std::unique_ptr<CInputConnection>& connection) override;
  MMRESULT OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) override;

  // Whether the API's system answers now (sequencer opens, JACK server runs). Quiet.
  bool IsSystemPresent() const;

private:
  NameKind GetNameKind() const { return m_api == RtMidi::UNIX_JACK ? NameKind::Jack : NameKind::Alsa; }

  RtMidi::Api m_api;
};

}  // namespace Platform::Midi::Detail
