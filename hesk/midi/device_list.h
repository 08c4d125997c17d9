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

// The entry that a saved or typed name means, entries being ListDeviceNames (side) as taken
// last: the one MatchDeviceEntry finds, else the device that the name meant when it was saved
// (a name from before two interfaces of one product were told apart, a socket or serial number
// that tells which, a sequencer port name from another program's list). -1 when no device
// has that name, or when several could be meant: candidates then receives their names.
int FindNamedEntry(EDeviceSide side, const wxArrayString& entries, const wxString& name,
                   wxArrayString* candidates = nullptr);

// saved as the system lists its device now; saved itself when no device, or several, are meant
// (candidates then receives their names).
wxString CurrentDeviceName(EDeviceSide side, const wxString& saved, wxArrayString* candidates = nullptr);

// "MIDI input 'Trelm Drum MIDI 1' could be 'Trelm Drum MIDI 1 (SN 0042)' or 'Trelm Drum MIDI 1
// (SN 0043)'": a name that several devices could have been saved under.
wxString AmbiguousNameText(EDeviceSide side, const wxString& name, const wxArrayString& candidates);

// "No MIDI devices can be reached: ..." with why and what to do, when no MIDI system can be
// reached; empty otherwise.
wxString UnreachableText();

}  // namespace Hesk::MIDI
