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

// "MIDI output 'USB MIDI 1' is in use by another program. Close that program and try again."
wxString PortInUseText(EDeviceSide side, const wxString& name);

// Index of the entry whose text equals name ignoring letter case (the dialog's search), the
// first of several; -1 when none does.
int MatchDeviceEntry(const wxArrayString& entries, const wxString& name);

}  // namespace Hesk::MIDI
