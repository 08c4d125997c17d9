/*
 * Moves one name between a bound string and a list box, in both directions. The toolkit clones the
 * validator when it is attached, and the clone shares the string pointer, so its writes reach the
 * owner's field.
 */
#include "hesk/midi/list_box_validator.h"

#include "hesk/midi/device_list.h"

namespace Hesk::MIDI {

CListBoxValidator::CListBoxValidator(wxString* name) : m_name(name) {}

CListBoxValidator::CListBoxValidator(const CListBoxValidator& other) : wxValidator(), m_name(other.m_name) {
  // The base is default-constructed above, so Copy is what carries over its window association.
  Copy(other);
}

wxObject* CListBoxValidator::Clone() const { return new CListBoxValidator(*this); }

bool CListBoxValidator::Validate(wxWindow*) { return true; }

wxListBox* CListBoxValidator::GetListBox() const { return wxDynamicCast(GetWindow(), wxListBox); }

bool CListBoxValidator::TransferToWindow() {
  wxListBox* list = GetListBox();
  if (list == nullptr || m_name == nullptr) return false;
  const int index = MatchDeviceEntry(list->GetStrings(), *m_name);
  if (index < 0) {
    list->SetSelection(wxNOT_FOUND);
    return false;
  }
  list->SetSelection(index);
  return true;
}

bool CListBoxValidator::TransferFromWindow() {
  wxListBox* list = GetListBox();
  if (list == nullptr || m_name == nullptr) return false;
  const int index = list->GetSelection();
  if (index == wxNOT_FOUND) {
    // Clearing drops the earlier name, so a failed transfer can't leave a stale choice behind.
    m_name->clear();
    return false;
  }
  *m_name = list->GetString(static_cast<unsigned int>(index));
  return true;
}

}  // namespace Hesk::MIDI
