// The one place that decides which back ends provide devices on Linux, and in which order they
// are listed: the system's ALSA sequencer ports, then JACK ports.

#include "platform/midi/alsa/rtmidi_backend.h"
#include "platform/midi/jack/jack_backend.h"
#include "platform/midi/layer/backend.h"

namespace Platform::Midi::Detail {

const std::vector<CBackend*>& GetSystemBackends() {
  // Never destroyed: handles may still use them while the process exits.
  static const std::vector<CBackend*>* backends = new std::vector<CBackend*>{
      new CRtMidiBackend,
      new CJackBackend,
  };
  return *backends;
}

}  // namespace Platform::Midi::Detail
