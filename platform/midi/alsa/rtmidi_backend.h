#pragma once
// The ports of the ALSA sequencer, through RtMidi. (JACK's ports have a back end of their own,
// jack_backend.h.)
//
// Listing and opening first probe quietly that the sequencer is there: no sequencer lists no
// devices and prints nothing (ALSA's own error printer and RtMidi's are silenced).
//
// A port is listed under the name that other Linux MIDI programs show for it (aconnect -l and
// amidi -l), never with the sequencer's client and port numbers, which change with what else is
// loaded: a sound card's port by its port name ("Trelm Drum MIDI 1" for a USB interface,
// "VirMIDI 0-0"), a program's port by its port name when that begins with the client's name
// ("Trelm Drum"), else as "client:port" ("Synth:Port A"). Ports that share a name get the USB
// serial number or socket of their card, from sysfs (layer/distinct_names.h).
//
// Received bytes are handed to the layer's ring on RtMidi's input thread. SysEx is asked for
// explicitly; RtMidi joins ALSA's SysEx pieces into whole messages. A send returns once RtMidi
// has the bytes, not when they are on the wire.

#include <rtmidi/RtMidi.h>

#include "platform/midi/layer/port_backend.h"

namespace Platform::Midi::Detail {

// The system is present when the sequencer opens.
class CRtMidiBackend final : public CPortBackend {
public:
  static constexpr size_t kMaxMessage = size_t(1) << 20;

  CRtMidiBackend();
  MMRESULT OpenInput(const CDeviceEntry& device, IInputSink& sink,
                     std::unique_ptr<CInputConnection>& connection) override;
  MMRESULT OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) override;
};

}  // namespace Platform::Midi::Detail
