#pragma once
// The ports of a JACK server, through libjack (jack_midi_port.h): one JACK client per open
// device, with one port connected to the device's port.
//
// Listing and opening first look quietly for a server: no server lists no devices, starts no
// server and prints nothing. Received events are handed to the layer's ring on JACK's process
// thread, whole as JACK carries them (a SysEx may come in pieces, and real-time bytes as events
// of their own: the stream's parser takes the bytes as the wire's stream). A send returns once
// the bytes are queued for the next process cycle, not when they are on the wire. JACK carries
// at most kMaxMessage bytes per message; longer sends fail with MIDIERR_MSGTOOLONG.

#include "platform/midi/layer/port_backend.h"

namespace Platform::Midi::Detail {

// The system is present when a JACK server answers.
class CJackBackend final : public CPortBackend {
public:
  static constexpr size_t kMaxMessage = 8192;

  CJackBackend();
  MMRESULT OpenInput(const CDeviceEntry& device, IInputSink& sink,
                     std::unique_ptr<CInputConnection>& connection) override;
  MMRESULT OpenOutput(const CDeviceEntry& device, std::unique_ptr<COutputConnection>& connection) override;
};

}  // namespace Platform::Midi::Detail
