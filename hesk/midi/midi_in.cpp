/*
 * Wraps one input handle and turns the system's callback messages into calls on an IMIDIIn. Open
 * passes the sink as the callback's instance value and the static Callback casts it back, so the
 * sink must stay alive until the device is closed.
 */
#include "hesk/midi/midi_in.h"

namespace Hesk::MIDI {

namespace mm = Platform::Midi;

CMIDIIn::~CMIDIIn() { Close(); }

void CMIDIIn::Open(mm::UINT index, IMIDIIn* sink) {
  mm::HMIDIIN handle = nullptr;
  mm::MMRESULT result = mm::midiInOpen(&handle, index, &CMIDIIn::Callback, reinterpret_cast<DWORD_PTR>(sink),
                                       mm::CALLBACK_FUNCTION | mm::MIDI_IO_STATUS);
  if (result != mm::MMSYSERR_NOERROR) throw XMMBase<CMIDIIn>(result);
  // Stored after the call returns, so a notification delivered during midiInOpen still finds
  // GetHandle null.
  m_handle = handle;
}

mm::MMRESULT CMIDIIn::Close() {
  if (!m_handle) return mm::MMSYSERR_NOERROR;
  mm::MMRESULT result = mm::midiInClose(m_handle);
  // Keeping the handle on failure lets the caller reset the device and call Close again.
  if (result == mm::MMSYSERR_NOERROR) m_handle = nullptr;
  return result;
}

void CMIDIIn::Callback(mm::HMIDIIN, mm::UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  IMIDIIn* sink = reinterpret_cast<IMIDIIn*>(instance);
  if (!sink) return;
  try {
    switch (message) {
      case mm::MIM_OPEN: sink->OnMimOpen(); break;
      case mm::MIM_CLOSE: sink->OnMimClose(); break;
      // For param1 0x643C90 the low bytes passed are 0x90, 0x3C and 0x64; higher bits stay in the
      // words.
      case mm::MIM_DATA: sink->OnMimData(param1, param1 >> 8, param1 >> 16, param2); break;
      case mm::MIM_MOREDATA: sink->OnMimMoreData(param1, param1 >> 8, param1 >> 16, param2); break;
      case mm::MIM_ERROR: sink->OnMimError(param1, param1 >> 8, param1 >> 16, param2); break;
      case mm::MIM_LONGDATA: sink->OnMimLongData(reinterpret_cast<MIDIHDR*>(param1), param2); break;
      case mm::MIM_LONGERROR: sink->OnMimLongError(reinterpret_cast<MIDIHDR*>(param1), param2); break;
      default: break;
    }
  } catch (...) {
    // Nothing may unwind into the MIDI layer's thread.
  }
}

}  // namespace Hesk::MIDI
