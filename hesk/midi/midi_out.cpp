/*
 * Wraps one output handle and hands the system's callback messages to an IMIDIOut. The sink
 * travels as the callback's instance value, so it must outlive the open handle; a null sink is
 * accepted and its notifications are dropped.
 */
#include "hesk/midi/midi_out.h"

namespace Hesk::MIDI {

namespace mm = Platform::Midi;

CMIDIOut::~CMIDIOut() { Close(); }

void CMIDIOut::Open(mm::UINT index, IMIDIOut* sink) {
  mm::HMIDIOUT handle = nullptr;
  mm::MMRESULT result =
      mm::midiOutOpen(&handle, index, &CMIDIOut::Callback, reinterpret_cast<DWORD_PTR>(sink), mm::CALLBACK_FUNCTION);
  if (result != mm::MMSYSERR_NOERROR) throw XMMBase<CMIDIOut>(result);
  m_handle = handle;
}

mm::MMRESULT CMIDIOut::Close() {
  // Lets Close run twice, as when the destructor follows an explicit call.
  if (!m_handle) return mm::MMSYSERR_NOERROR;
  mm::MMRESULT result = mm::midiOutClose(m_handle);
  if (result == mm::MMSYSERR_NOERROR) m_handle = nullptr;
  return result;
}

void CMIDIOut::Callback(mm::HMIDIOUT, mm::UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2) {
  IMIDIOut* sink = reinterpret_cast<IMIDIOut*>(instance);
  if (!sink) return;
  try {
    switch (message) {
      case mm::MOM_OPEN: sink->OnMomOpen(); break;
      case mm::MOM_CLOSE: sink->OnMomClose(); break;
      // param1 is the header given to midiOutLongMsg, so the sink can tell which send has
      // finished.
      case mm::MOM_DONE: sink->OnMomDone(reinterpret_cast<MIDIHDR*>(param1)); break;
      case mm::MOM_POSITIONCB: sink->OnMomPositionCB(param1, param2); break;
      default: break;
    }
  } catch (...) {
    // Nothing may unwind into the MIDI layer's thread.
  }
}

}  // namespace Hesk::MIDI
