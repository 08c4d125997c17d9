#include "app/midi_setup.h"

#include <wx/app.h>
#include <wx/intl.h>

#include "app/dlg_midi.h"
#include "hesk/midi/device_list.h"
#include "hesk/midi/midi_settings.h"

CMIDISetup& CMIDISetup::GetInstance() {
  static CMIDISetup instance;
  return instance;
}

std::unique_ptr<Hesk::MIDI::CStream> CMIDISetup::SelectPorts(wxEvtHandler* target, int eventId) {
  const wxString title = _("MIDI Interfaces");
  wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
  CDlgMIDI dialog(parent, Hesk::MIDI::CDlgMIDIBase::kIdDialog, title, wxDefaultPosition,
                  wxSize(kDialogWidth, kDialogHeight), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);

  // Over the main window, where the user's eyes already are.
  dialog.CentreOnParent();

  Hesk::MIDI::CMIDISettings saved;
  saved.Load();
  // A saved device that the system now lists under another name (a second interface of its
  // product came, or the name was saved by an older version) is preselected under that name,
  // and saved so once the user confirms. A name that could mean several devices preselects
  // none, and the line above the lists says which it could be: the choice is not lost unsaid.
  wxArrayString choices[2];
  saved.inName = Hesk::MIDI::CurrentDeviceName(Hesk::MIDI::EDeviceSide::Input, saved.inName, &choices[0]);
  saved.outName = Hesk::MIDI::CurrentDeviceName(Hesk::MIDI::EDeviceSide::Output, saved.outName, &choices[1]);
  const bool input = !choices[0].empty();
  if (input || !choices[1].empty()) {
    const auto side = input ? Hesk::MIDI::EDeviceSide::Input : Hesk::MIDI::EDeviceSide::Output;
    dialog.ShowNoteLine(
        "The saved " +
        Hesk::MIDI::AmbiguousNameText(side, input ? saved.inName : saved.outName, choices[input ? 0 : 1]) +
        ": choose one.");
  }
  dialog.SetSettings(saved);
  if (dialog.ShowModal() != wxID_OK) return nullptr;

  Hesk::MIDI::CMIDISettings chosen;
  dialog.GetSettings(chosen);
  std::unique_ptr<Hesk::MIDI::CStream> stream = Hesk::MIDI::CreateStream(chosen, target, eventId);
  if (stream) chosen.Save();
  return stream;
}
