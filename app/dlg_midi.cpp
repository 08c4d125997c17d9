/*
 * Registers the dialog for creation by class name, chains its empty event table to the base
 * class's, and leaves construction to Create.
 */
#include "app/dlg_midi.h"

wxIMPLEMENT_DYNAMIC_CLASS(CDlgMIDI, wxDialog);

wxBEGIN_EVENT_TABLE(CDlgMIDI, Hesk::MIDI::CDlgMIDIBaseWrap)
wxEND_EVENT_TABLE()

CDlgMIDI::CDlgMIDI() = default;

CDlgMIDI::CDlgMIDI(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                   long style) {
  Create(parent, id, title, pos, size, style);
}
