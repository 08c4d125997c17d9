#pragma once
// The receivers of the system's MIDI notifications, one operation per notification. The
// device wrappers (CMIDIIn, CMIDIOut) call them from the MIDI layer's delivery thread of the
// device, never from the GUI thread: an implementation must not touch GUI objects (it may post
// events) and must not close the device it is called for.
//
// Words are handed over whole; a receiver keeps the low 8 bits of status and data bytes.

#include "platform/midi/api/midi_api.h"

namespace Hesk::MIDI {

using Platform::Midi::DWORD_PTR;
using Platform::Midi::MIDIHDR;

class IMIDIIn {
public:
  virtual void OnMimOpen() = 0;
  virtual void OnMimClose() = 0;
  virtual void OnMimData(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2, DWORD_PTR timestamp) = 0;
  virtual void OnMimMoreData(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2, DWORD_PTR timestamp) = 0;
  virtual void OnMimError(DWORD_PTR status, DWORD_PTR data1, DWORD_PTR data2, DWORD_PTR timestamp) = 0;
  virtual void OnMimLongData(MIDIHDR* header, DWORD_PTR timestamp) = 0;
  virtual void OnMimLongError(MIDIHDR* header, DWORD_PTR timestamp) = 0;

protected:
  ~IMIDIIn() = default;  // never destroyed through the interface
};

class IMIDIOut {
public:
  virtual void OnMomClose() = 0;
  virtual void OnMomDone(MIDIHDR* header) = 0;
  virtual void OnMomOpen() = 0;
  virtual void OnMomPositionCB(DWORD_PTR param1, DWORD_PTR param2) = 0;

protected:
  ~IMIDIOut() = default;
};

}  // namespace Hesk::MIDI
