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
// Threads: every notification of a handle, MIM_OPEN and MIM_CLOSE included, is made on that
// handle's own delivery thread, never on the caller's thread, and no lock of the layer is held
// meanwhile. A callback may prepare, unprepare and queue buffers and reset its handle; it must
// not close its own handle (MMSYSERR_ERROR). After midiInClose / midiOutClose returns, no
// callback of that handle runs any more.
//
// Failures are result codes (MMRESULT); midiInGetErrorTextA / midiOutGetErrorTextA give texts.
// Nothing throws. Product names are UTF-8.

#include <cstddef>
#include <cstdint>

namespace Platform::Midi {

using UINT = unsigned int;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using MMRESULT = UINT;
using MMVERSION = UINT;

struct HMIDIIN__;
struct HMIDIOUT__;
using HMIDIIN = HMIDIIN__*;
using HMIDIOUT = HMIDIOUT__*;

// Result codes.
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_NOMEM = 7;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_BADERRNUM = 9;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOTREADY = 67;
constexpr MMRESULT MIDIERR_NODEVICE = 68;
// This layer's own: the message is longer than the device can carry in one piece.
constexpr MMRESULT MIDIERR_MSGTOOLONG = 72;

// Size of an error text buffer that holds every text of this layer.
constexpr UINT MAXERRORLENGTH = 256;
// szPname holds at most 31 characters and a terminating zero.
constexpr UINT MAXPNAMELEN = 32;

// Flags of midiInOpen / midiOutOpen.
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;
constexpr DWORD MIDI_IO_STATUS = 0x00000020;

// Notifications.
constexpr UINT MIM_OPEN = 0x3C1;
constexpr UINT MIM_CLOSE = 0x3C2;
constexpr UINT MIM_DATA = 0x3C3;
constexpr UINT MIM_LONGDATA = 0x3C4;
constexpr UINT MIM_ERROR = 0x3C5;
constexpr UINT MIM_LONGERROR = 0x3C6;
constexpr UINT MOM_OPEN = 0x3C7;
constexpr UINT MOM_CLOSE = 0x3C8;
constexpr UINT MOM_DONE = 0x3C9;
constexpr UINT MOM_POSITIONCB = 0x3CA;
constexpr UINT MIM_MOREDATA = 0x3CC;

// Header flags. The layer writes them atomically while it owns a header; read them with
// LoadHeaderFlags from another thread.
constexpr DWORD MHDR_DONE = 0x00000001;
constexpr DWORD MHDR_PREPARED = 0x00000002;
constexpr DWORD MHDR_INQUEUE = 0x00000004;
constexpr DWORD MHDR_ISSTRM = 0x00000008;

struct MIDIHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;  // the caller's; the layer never touches it
  DWORD dwFlags;
  MIDIHDR* lpNext;   // the layer's, while the header is queued
  DWORD_PTR reserved;
  DWORD dwOffset;
  DWORD_PTR dwReserved[8];
};
using LPMIDIHDR = MIDIHDR*;

inline DWORD LoadHeaderFlags(const MIDIHDR& header) {
  return __atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE);
}

struct MIDIINCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  char szPname[MAXPNAMELEN];
  DWORD dwSupport;
};

constexpr WORD MOD_MIDIPORT = 1;

struct MIDIOUTCAPSA {
  WORD wMid;
  WORD wPid;
  MMVERSION vDriverVersion;
  char szPname[MAXPNAMELEN];
  WORD wTechnology;
  WORD wVoices;
  WORD wNotes;
  WORD wChannelMask;
  DWORD dwSupport;
};

// Callback functions: (handle, notification, instance given to the open call, param1, param2).
using MIDIINPROC = void (*)(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                            DWORD_PTR param2);
using MIDIOUTPROC = void (*)(HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2);

// Device indexes refer to the list taken by the latest midiInGetNumDevs (midiOutGetNumDevs);
// the list stays as it is until the next count, so indexes do not shift between the count,
// the capability calls and the open.
UINT midiInGetNumDevs();
MMRESULT midiInGetDevCapsA(UINT deviceId, MIDIINCAPSA* caps, UINT capsSize);
MMRESULT midiInOpen(HMIDIIN* handle, UINT deviceId, MIDIINPROC callback, DWORD_PTR instance,
                    DWORD flags);
MMRESULT midiInPrepareHeader(HMIDIIN handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiInUnprepareHeader(HMIDIIN handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiInAddBuffer(HMIDIIN handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiInStart(HMIDIIN handle);
MMRESULT midiInReset(HMIDIIN handle);
MMRESULT midiInClose(HMIDIIN handle);
MMRESULT midiInGetErrorTextA(MMRESULT result, char* text, UINT textSize);

UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCapsA(UINT deviceId, MIDIOUTCAPSA* caps, UINT capsSize);
MMRESULT midiOutOpen(HMIDIOUT* handle, UINT deviceId, MIDIOUTPROC callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT midiOutPrepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutUnprepareHeader(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutLongMsg(HMIDIOUT handle, MIDIHDR* header, UINT headerSize);
MMRESULT midiOutReset(HMIDIOUT handle);
MMRESULT midiOutClose(HMIDIOUT handle);
MMRESULT midiOutGetErrorTextA(MMRESULT result, char* text, UINT textSize);

}  // namespace Platform::Midi
