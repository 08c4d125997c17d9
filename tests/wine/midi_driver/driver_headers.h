#pragma once
// The buffer header rules both directions of the Wine MIDI driver share: which headers the
// program may hand over, how one is queued, and how it goes back. The queue is the platform
// layer's, over the system's MIDIHDR.

#include <windows.h>
#include <mmsystem.h>

#include "platform/midi/layer/header_queue.h"

namespace WineMidi {

using CHeaderQueue = Platform::Midi::Detail::CHeaderQueueOf<MIDIHDR>;

// Whether the program may hand this header over: MMSYSERR_NOERROR, MMSYSERR_INVALPARAM or
// MIDIERR_UNPREPARED.
inline DWORD CheckHeader(const MIDIHDR* header, DWORD headerSize) {
  if (!header || headerSize < sizeof(MIDIHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  return MMSYSERR_NOERROR;
}

// With the queue's lock held: queues the header, unless it is queued already.
inline DWORD Enqueue(CHeaderQueue& queue, MIDIHDR* header) {
  if (header->dwFlags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
  queue.Push(header);
  return MMSYSERR_NOERROR;
}

// The header is the program's again.
inline void MarkDone(MIDIHDR* header) { header->dwFlags = (header->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE; }

}  // namespace WineMidi
