#pragma once
// The layer writes a header's flags atomically: a caller may poll them from another thread
// (LoadHeaderFlags) while the layer owns the header.

#include "platform/midi/layer/header_queue.h"
#include "platform/midi/api/midi_types.h"

namespace Platform::Midi::Detail {

inline void SetHeaderFlags(MIDIHDR* header, DWORD flags) {
  __atomic_fetch_or(&header->dwFlags, flags, __ATOMIC_RELEASE);
}

inline void ClearHeaderFlags(MIDIHDR* header, DWORD flags) {
  __atomic_fetch_and(&header->dwFlags, ~flags, __ATOMIC_RELEASE);
}

// Preparing a header is the same for both sides and needs nothing of the handle: it marks the
// buffer as the caller's for this layer. A queued header can be neither prepared nor unprepared.
inline MMRESULT PrepareHeader(MIDIHDR* header) {
  if (!header || !header->lpData || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  if (LoadHeaderFlags(*header) & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  SetHeaderFlags(header, MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

inline MMRESULT UnprepareHeader(MIDIHDR* header) {
  if (!header) return MMSYSERR_INVALPARAM;
  if (LoadHeaderFlags(*header) & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  ClearHeaderFlags(header, MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// A header handed to a handle's queue (midiInAddBuffer, midiOutLongMsg): the caller's, prepared,
// and not queued already.
inline MMRESULT CheckHeaderToQueue(const MIDIHDR* header) {
  if (!header || !header->lpData || header->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  DWORD flags = LoadHeaderFlags(*header);
  if (!(flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  return MMSYSERR_NOERROR;
}

using CHeaderQueue = CHeaderQueueOf<MIDIHDR>;

}  // namespace Platform::Midi::Detail
