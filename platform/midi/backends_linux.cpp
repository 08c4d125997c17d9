// The one place that decides which back ends provide devices, and in which order they are
// listed: the system's ALSA sequencer ports, then JACK ports, then in-process virtual devices.

#include "platform/midi/backend.h"
#include "platform/midi/jack_backend.h"
#include "platform/midi/rtmidi_backend.h"
#include "platform/midi/virtual_backend.h"

namespace Platform::Midi::Detail {

const std::vector<CBackend*>& GetBackends() {
  // Never destroyed: handles may still use them while the process exits.
  static const std::vector<CBackend*>* backends = new std::vector<CBackend*>{
      new CRtMidiBackend,
      new CJackBackend,
      new CVirtualBackend,
  };
  return *backends;
}

}  // namespace Platform::Midi::Detail
