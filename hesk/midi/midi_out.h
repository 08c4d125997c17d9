#pragma once
// One system MIDI output handle. Its notifications reach the sink given to Open.

#include "hesk/midi/midi_sink.h"
#include "hesk/midi/xmm_base.h"
#include "platform/midi/api/midi_api.h"

namespace Hesk::MIDI {

class CMIDIOut {
public:
  CMIDIOut() = default;
  ~CMIDIOut();  // closes a handle still open
  CMIDIOut(const CMIDIOut&) = delete;
  CMIDIOut& operator=(const CMIDIOut&) = delete;

  // Opens device `index` with the sink as callback instance.
  // Throws XMMBase<CMIDIOut> with the system's code when the device refuses.
  void Open(Platform::Midi::UINT index, IMIDIOut* sink);
  // Returns the system's result; a failed close leaves the handle open.
  Platform::Midi::MMRESULT Close();

  Platform::Midi::HMIDIOUT GetHandle() const { return m_handle; }
  static Platform::Midi::MMRESULT GetErrorText(Platform::Midi::MMRESULT result, char* text, Platform::Midi::UINT size) {
    return Platform::Midi::midiOutGetErrorTextA(result, text, size);
  }

private:
  // The MIDI layer's delivery thread: dispatches to the sink, lets nothing escape.
  static void Callback(Platform::Midi::HMIDIOUT handle, Platform::Midi::UINT message, DWORD_PTR instance,
                       DWORD_PTR param1, DWORD_PTR param2);

  Platform::Midi::HMIDIOUT m_handle = nullptr;
};

}  // namespace Hesk::MIDI
