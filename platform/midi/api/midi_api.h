#pragma once
// The system MIDI interface: devices listed by index, opened with a callback function, SysEx
// carried in caller-owned buffer headers. Names follow the Windows multimedia interface; the
// types and values are this project's own and live in Platform::Midi so nothing clashes with a
// platform header.
//
// Input: buffers queued with midiInAddBuffer come back in queue order through MIM_LONGDATA
// (MIM_LONGERROR for an incomplete SysEx), a SysEx longer than one buffer spread over several.
// Short messages arrive as MIM_DATA (MIM_MOREDATA when opened with MIDI_IO_STATUS and more is
// waiting): param1 = status | data1 << 8 | data2 << 16, param2 = milliseconds since midiInStart.
// midiInReset stops input and hands back every queued buffer before it returns.
//
// Output: midiOutLongMsg queues the header and returns; once the bytes are out the layer sets
// MHDR_DONE in the header's flags and then reports MOM_DONE. midiOutReset hands back every
// queued header (unsent); a header being sent at that moment is first sent to its end and
// reported. It returns once all of them have been reported, or with MIDIERR_STILLPLAYING when
// the send under way has not ended within 1 s (a device that has stopped taking bytes): that
// header, and those queued behind it, are then still the layer's, and are reported (the queued
// ones unsent) as soon as the send ends.
//
// A device that goes away while open (an interface unplugged; on JACK its port or client gone;
// the system's own report on Windows) is closed unasked: the handle reports MIM_CLOSE or
// MOM_CLOSE at once, on its own, before any midiInClose / midiOutClose, and only once (the close
// that follows reports nothing more). Input then delivers nothing new and keeps its queued
// buffers until midiInReset; output refuses midiOutLongMsg with MIDIERR_NODEVICE and hands back
// its queued headers unsent through MOM_DONE. The handle must still be closed. Where a system
// tells nothing of a device gone, nothing is reported: sends then simply go nowhere.
//
// Threads: every notification of a handle, MIM_OPEN and MIM_CLOSE included, is made on that
// handle's own delivery thread, never on the caller's thread, and no lock of the layer is held
// meanwhile. A callback may prepare, unprepare and queue buffers and reset its handle; it must
// not close its own handle (MMSYSERR_ERROR). After midiInClose / midiOutClose returns, no
// callback of that handle runs any more.
//
// Failures are result codes (MMRESULT); midiInGetErrorTextA / midiOutGetErrorTextA give texts.
// Nothing throws. Product names are UTF-8.

#include "platform/midi/api/midi_types.h"

namespace Platform::Midi {

// Device indexes refer to the list taken by the latest midiInGetNumDevs (midiOutGetNumDevs);
// the list stays as it is until the next count, so indexes do not shift between the count,
// the capability calls and the open.
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCapsA(UINT deviceId, MIDIINCAPSA* caps, UINT capsSize);
MMRESULT midiInOpen(HMIDIIN* handle, UINT deviceId, MIDIINPROC callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiInPrepareHeader(HMIDIIN handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiInUnprepareHeader(HMIDIIN handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);
MMRESULT midiInClose(HMIDIIN handle);
MMRESULT midiInGetErrorTextA(MMRESULT result, char* text, UINT textSize);

UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCapsA(UINT deviceId, MIDIOUTCAPSA* caps, UINT capsSize);
MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, MIDIOUTPROC callback, DWORD_PTR instance, DWORD flags);
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutReset(HMIDIOUT handle);
MMRESULT midiOutClose(HMIDIOUT handle);
MMRESULT midiOutGetErrorTextA(MMRESULT result, char* text, UINT textSize);

}  // namespace Platform::Midi
