#pragma once
// The names a user sees, and that get saved, for the devices of each back end. A name stays
// the same across runs and re-plugging: the numbers the system hands out afresh each time
// (ALSA client:port numbers, JACK's "-01" suffix for a second client of a name, a2j's
// "[20]" client numbers) are dropped, and nothing that changes is added.
//
//   ALSA (RtMidi)  "USB MIDI Interface:USB MIDI Interface MIDI 1 20:0" -> "USB MIDI Interface MIDI 1"
//                  "Synth:Port A 130:1"                                -> "Synth:Port A"
//   JACK           "Trelm Drum-01:Trelm Drum"                          -> "Trelm Drum"
//                  "system:midi_capture_1"                             -> "system:midi_capture_1"
//
// A port whose name begins with its client's name is shown by the port name alone. A name
// longer than the 31 bytes a capability record holds keeps its first 26 bytes (whole UTF-8
// characters) and gets "~" and four hex digits of a hash of the whole name, so that long
// names that share a beginning stay apart and a name never changes from run to run.

#include <string>

namespace Platform::Midi::Detail {

enum class NameKind { Alsa, Jack, Plain };

constexpr size_t kMaxNameBytes = 31;

// The client part of a system port name (ALSA or JACK), without the changing numbers.
std::string ClientPart(const std::string& rawName, NameKind kind);

std::string MakeDeviceName(const std::string& rawName, NameKind kind);

// Fits a name into kMaxNameBytes as described above; shorter names are returned unchanged.
std::string FitDeviceName(const std::string& name);

}  // namespace Platform::Midi::Detail
