#pragma once
// The vocabulary of the system MIDI interface: its integer types, handles, result codes, flags,
// notifications, buffer header and capability records. Names and values follow the Windows
// multimedia interface; the types are this project's own and live in Platform::Midi, so nothing
// clashes with a platform header. The device handles and back ends build on this header alone;
// the entry points that use them are in midi_api.h.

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
  MIDIHDR* lpNext;  // the layer's, while the header is queued
  DWORD_PTR reserved;
  DWORD dwOffset;
  DWORD_PTR dwReserved[8];
};
using LPMIDIHDR = MIDIHDR*;

inline DWORD LoadHeaderFlags(const MIDIHDR& header) { return __atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE); }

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
using MIDIINPROC = void (*)(HMIDIIN handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
using MIDIOUTPROC = void (*)(HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);

// Bytes of a short message by its status byte (0 for a data byte).
constexpr size_t ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status >= 0xF8 || status == 0xF6) return 1;
  if (status == 0xF1 || status == 0xF3) return 2;
  if (status == 0xF2) return 3;
  if (status >= 0xF0) return 1;
  const uint8_t kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

}  // namespace Platform::Midi
