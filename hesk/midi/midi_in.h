#pragma once
// One system MIDI input handle. Its notifications reach the sink given to Open.

#include "hesk/midi/midi_sink.h"
#include "hesk/midi/xmm_base.h"
#include "platform/midi/api/midi_api.h"

namespace Hesk::MIDI {

class CMIDIIn {
public:
  CMIDIIn() = default;
  ~CMIDIIn();  // closes a handle still open
  CMIDIIn(const CMIDIIn&) = delete;
  CMIDIIn& operator=(const CMIDIIn&) = delete;

  // Opens device `index` with the sink as callback instance, reporting MIM_MOREDATA too.
  // Throws XMMBase<CMIDIIn> with the system's code when the device refuses.
  void Open(Platform::Midi::UINT index, IMIDIIn* sink);
  // Returns the system's result; a failed close leaves the handle open.
  Platform::Midi::MMRESULT Close();

  Platform::Midi::HMIDIIN GetHandle() const { return m_handle; }
  static Platform::Midi::MMRESULT GetErrorText(Platform::Midi::MMRESULT result, char* text, Platform::Midi::UINT size) {
    return Platform::Midi::midiInGetErrorTextA(result, text, size);
  }

private:
  // The MIDI layer's delivery thread: dispatches to the sink, lets nothing escape.
  static void Callback(Platform::Midi::HMIDIIN handle, Platform::Midi::UINT message, DWORD_PTR instance,
                       DWORD_PTR param1, DWORD_PTR param2);

  Platform::Midi::HMIDIIN m_handle = nullptr;
};

}  // namespace Hesk::MIDI
