#pragma once
// Two questions that the multimedia interface's calls cannot answer: why the device lists are
// empty when no MIDI system can be reached, and which device a name saved earlier means when
// no device is listed under exactly that name any more.

#include <string>
#include <vector>

#include "platform/midi/api/midi_types.h"

namespace Platform::Midi {

// "No MIDI devices can be reached: /dev/snd/seq cannot be opened (permission denied). Add your
// user to the group 'audio' and log in again." when neither the system's MIDI (the ALSA
// sequencer, a JACK server; on Windows always there) can be reached, naming why and what to
// do; empty when some can, and while the system's devices are not listed (midi_options.h).
std::string GetUnreachableText();

enum class ESavedDevice { kFound, kAmbiguous, kAbsent };

// The device of the list that the latest midiInGetNumDevs (input) or midiOutGetNumDevs took
// that a saved name means (layer/distinct_names.h says how): devices receives its index, or
// the indexes of all that it could mean.
ESavedDevice FindSavedDevice(bool input, const std::string& saved, std::vector<UINT>& devices);

}  // namespace Platform::Midi
