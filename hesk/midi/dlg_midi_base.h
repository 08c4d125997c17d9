#pragma once
// The "MIDI Interfaces" dialog: one list of the system's MIDI input devices and one of its
// output devices, each headed by "<Disabled>", each bound to one device name of a settings copy
// through a CListBoxValidator. The controls are built in code; the toolkit's standard dialog
// handling runs the validators when the dialog opens and when OK is pressed.
//
// Lives on the GUI thread only; it is shown modally and destroyed by whoever created it.

#include <wx/dialog.h>
#include <wx/listbox.h>

#include "hesk/midi/midi_settings.h"

namespace Hesk::MIDI {

class CDlgMIDIBase : public wxDialog {
public:
  enum class ESide { Input, Output };

  static constexpr wxWindowID kIdDialog = 10000;
  static constexpr wxWindowID kIdInputList = 10001;
  static constexpr wxWindowID kIdOutputList = 10002;
  // The line above the lists that says why no MIDI device can be reached, or which devices a
  // saved name could mean; only then there.
  static constexpr wxWindowID kIdNoteLine = 10003;
  // Entry 0 of each list: the choice of no device on that side. Saved as an ordinary name.
  static constexpr const char* kDisabledEntry = "<Disabled>";

  CDlgMIDIBase();

  // Creates the window, its controls, the device lists and the two validators; returns true.
  bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
              long style);

  void CreateControls();
  // Clears the list, appends "<Disabled>", then the product name of every device of the side
  // in index order: entry i + 1 is device i. Names are neither deduplicated nor sorted.
  void FillDeviceList(wxListBox* list, ESide side);
  // Binds the list to the input or output device name of the settings copy.
  void AttachValidator(ESide side, wxListBox* list);
  // Puts text as one line above the lists, wrapped to the dialog's width, which grows the
  // dialog by its height; an empty text, or a second one, puts nothing.
  void ShowNoteLine(const wxString& text);

  // Runs the lists' validators in creation order (input, then output) and stops at the first
  // that fails, as the toolkit does, but without the toolkit's "Could not transfer data to
  // window" warning: a saved device that is absent today is an ordinary case, not an error.
  bool TransferDataToWindow() override;

  // The settings copy keeps its address, so the validators stay bound across these calls.
  void SetSettings(const CMIDISettings& settings);
  void GetSettings(CMIDISettings& settings) const;

  wxListBox* GetInputList() const { return m_inputList; }
  wxListBox* GetOutputList() const { return m_outputList; }

protected:
  CMIDISettings m_settings;
  wxListBox* m_inputList;
  wxListBox* m_outputList;
};

}  // namespace Hesk::MIDI
