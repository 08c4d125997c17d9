#pragma once
// The layer between the generated-style dialog base and the application's own dialog class;
// it adds nothing of its own, so the application can subclass it without touching the base.

#include "hesk/midi/dlg_midi_base.h"

namespace Hesk::MIDI {

class CDlgMIDIBaseWrap : public CDlgMIDIBase {
public:
  CDlgMIDIBaseWrap() = default;
};

}  // namespace Hesk::MIDI
