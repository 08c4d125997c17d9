#pragma once
// Finding and opening MIDI devices by the name the system lists them under. Names compare
// byte for byte (UTF-8), exact and case-sensitive; of two devices with the same name the one
// with the lower index wins.

#include <memory>

#include <wx/string.h>

#include "hesk/midi/midi_in.h"
#include "hesk/midi/midi_out.h"

namespace Hesk::MIDI {

// Device index, or -1 when no device has that name.
int FindInDevice(const wxString& name);
int FindOutDevice(const wxString& name);

// An open device, or none when no device has that name or it refuses to open (nothing is
// shown or logged then). result, when given, receives why none: MIDIERR_NODEVICE for no device
// of that name, else the system's refusal (MMSYSERR_ALLOCATED: another program holds it).
std::unique_ptr<CMIDIIn> OpenIn(const wxString& name, IMIDIIn* sink, Platform::Midi::MMRESULT* result = nullptr);
std::unique_ptr<CMIDIOut> OpenOut(const wxString& name, IMIDIOut* sink, Platform::Midi::MMRESULT* result = nullptr);

}  // namespace Hesk::MIDI
