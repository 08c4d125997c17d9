#pragma once
// The calls of the Windows multimedia interface that the WinMM back end makes, behind one table,
// so that tests can run the back end against a driver of their own (one that hands buffers back
// late, or never). Read after the layer's own headers: see winmm_backend.h. Types are the
// system's, spelled with "::" where the layer has a type of the same name.

#include <windows.h>
#include <mmsystem.h>

namespace Platform::Midi::Detail {

struct SWinMmCalls {
  ::UINT(WINAPI* inGetNumDevs)();
  ::MMRESULT(WINAPI* inGetDevCaps)(::UINT_PTR id, ::MIDIINCAPSW* caps, ::UINT size);
  ::MMRESULT(WINAPI* inOpen)(::HMIDIIN* handle, ::UINT id, ::DWORD_PTR callback, ::DWORD_PTR instance, ::DWORD flags);
  ::MMRESULT(WINAPI* inPrepareHeader)(::HMIDIIN handle, ::MIDIHDR* header, ::UINT size);
  ::MMRESULT(WINAPI* inUnprepareHeader)(::HMIDIIN handle, ::MIDIHDR* header, ::UINT size);
  ::MMRESULT(WINAPI* inAddBuffer)(::HMIDIIN handle, ::MIDIHDR* header, ::UINT size);
  ::MMRESULT(WINAPI* inStart)(::HMIDIIN handle);
  ::MMRESULT(WINAPI* inReset)(::HMIDIIN handle);
  ::MMRESULT(WINAPI* inClose)(::HMIDIIN handle);
  ::MMRESULT(WINAPI* inGetErrorText)(::MMRESULT result, ::WCHAR* text, ::UINT size);

  ::UINT(WINAPI* outGetNumDevs)();
  ::MMRESULT(WINAPI* outGetDevCaps)(::UINT_PTR id, ::MIDIOUTCAPSW* caps, ::UINT size);
  ::MMRESULT(WINAPI* outOpen)(::HMIDIOUT* handle, ::UINT id, ::DWORD_PTR callback, ::DWORD_PTR instance, ::DWORD flags);
  ::MMRESULT(WINAPI* outPrepareHeader)(::HMIDIOUT handle, ::MIDIHDR* header, ::UINT size);
  ::MMRESULT(WINAPI* outUnprepareHeader)(::HMIDIOUT handle, ::MIDIHDR* header, ::UINT size);
  ::MMRESULT(WINAPI* outLongMsg)(::HMIDIOUT handle, ::MIDIHDR* header, ::UINT size);
  ::MMRESULT(WINAPI* outReset)(::HMIDIOUT handle);
  ::MMRESULT(WINAPI* outClose)(::HMIDIOUT handle);
  ::MMRESULT(WINAPI* outGetErrorText)(::MMRESULT result, ::WCHAR* text, ::UINT size);
};

// The system's own winmm.
const SWinMmCalls& SystemWinMmCalls();

}  // namespace Platform::Midi::Detail
