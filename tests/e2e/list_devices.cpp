// e2e-list-devices: prints the MIDI devices exactly as the "MIDI Interfaces" dialog lists them
// after its "<Disabled>" entry, one per line: "in<TAB>name" for the input list, then
// "out<TAB>name" for the output list. The end-to-end driver finds the instrument's entries
// with it, to select them with the keyboard as a user would.

#include <cstdio>

#include "platform/midi/api/midi_api.h"

namespace Midi = Platform::Midi;

int main() {
  const Midi::UINT inputs = Midi::midiInGetNumDevs();
  for (Midi::UINT i = 0; i < inputs; ++i) {
    Midi::MIDIINCAPSA caps{};
    Midi::midiInGetDevCapsA(i, &caps, sizeof(caps));
    std::printf("in\t%s\n", caps.szPname);
  }
  const Midi::UINT outputs = Midi::midiOutGetNumDevs();
  for (Midi::UINT i = 0; i < outputs; ++i) {
    Midi::MIDIOUTCAPSA caps{};
    Midi::midiOutGetDevCapsA(i, &caps, sizeof(caps));
    std::printf("out\t%s\n", caps.szPname);
  }
  return 0;
}
