#pragma once
// The ports of the ALSA sequencer, through RtMidi. (JACK's ports have a back end of their own,
// jack_backend.h.)
//
// Listing and opening first probe quietly that the sequencer is there: no sequencer lists no
// devices and prints nothing (ALSA's own error printer and RtMidi's are silenced).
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
