#pragma once
// Binds one wxListBox to one device name of the port selection dialog, so that the toolkit's
// validator transfers move the saved name into the list when the dialog opens and the chosen
// entry back into the name when the user presses OK.
//
// Called by the toolkit on the GUI thread, from the dialog's TransferDataToWindow, Validate and
// TransferDataFromWindow; the bound string must outlive the validator (it is a field of the
// dialog that owns the list).

#include <wx/listbox.h>
#include <wx/string.h>
#include <wx/validate.h>

namespace Hesk::MIDI {

class CListBoxValidator : public wxValidator {
public:
  explicit CListBoxValidator(wxString* name);
  CListBoxValidator(const CListBoxValidator& other);
  CListBoxValidator& operator=(const CListBoxValidator&) = delete;

  // A new validator bound to the same string.
  wxObject* Clone() const override;

  // Always succeeds: a list without a selection is caught by TransferFromWindow.
  bool Validate(wxWindow* parent) override;

  // Selects the entry whose text equals the bound name ignoring letter case and succeeds;
  // without such an entry the list is left without a selection and the transfer fails.
  bool TransferToWindow() override;

  // Copies the selected entry's text into the bound name and succeeds; with no selection the
  // name becomes empty and the transfer fails, which keeps the dialog open.
  bool TransferFromWindow() override;

  wxString* GetBoundName() const { return m_name; }

private:
  wxListBox* GetListBox() const;

  wxString* m_name;
};

}  // namespace Hesk::MIDI
