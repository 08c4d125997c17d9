#pragma once
// The application's "MIDI Interfaces" dialog. Its event table is empty, so OK and Cancel get the
// toolkit's standard dialog handling: OK runs the list validators and ends the dialog only when
// both lists have a selection; Cancel, Escape and the close box end it with wxID_CANCEL.

#include "hesk/midi/dlg_midi_base_wrap.h"

class CDlgMIDI : public Hesk::MIDI::CDlgMIDIBaseWrap {
public:
  CDlgMIDI();
  // Creates the dialog at once.
  CDlgMIDI(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size, long style);

private:
  wxDECLARE_DYNAMIC_CLASS(CDlgMIDI);
  wxDECLARE_EVENT_TABLE();
};
