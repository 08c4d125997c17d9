#pragma once
// The MIDI devices as a user sees them, named as the "MIDI Interfaces" dialog lists them, and
// how a saved or typed name finds its entry. Shared by the dialog and the terminal front end,
// so that both list the same names and match a name the same way. wx base only.

#include <wx/arrstr.h>
#include <wx/string.h>

namespace Hesk::MIDI {

enum class EDeviceSide { Input, Output };

// The device names of one side in system order (entry i is device i). Names are the devices'
// product names, UTF-8, fitted to their field by whole characters; duplicates are kept.
wxArrayString ListDeviceNames(EDeviceSide side);

// A device's name as a person is shown it, in a text of the tool's: every device (or JACK
// client) names itself, so a control character in it is written out visibly ("\x1B"), never
// passed to a terminal (Platform::Console::ShowableText). The name itself stays what the system
// calls the device, for choosing and opening it.
wxString ShowableDeviceName(const wxString& name);

// "MIDI output 'USB MIDI 1' is in use by another program. Close that program and try again."
wxString PortInUseText(EDeviceSide side, const wxString& name);

// Index of the entry whose text equals name ignoring letter case (the dialog's search), the
// first of several; -1 when none does.
int MatchDeviceEntry(const wxArrayString& entries, const wxString& name);

}  // namespace Hesk::MIDI
