/*
 * Carries one device name between a string and the selection of a list box. Both directions work
 * on the name kept with an entry rather than on the text shown, so a name whose control characters
 * are displayed differently still matches and is saved unchanged.
 */
#include "hesk/midi/list_box_validator.h"

#include <wx/clntdata.h>

#include "hesk/midi/device_list.h"

namespace Hesk::MIDI {

namespace {

// The device's name of entry i: its client data where the list keeps one (the entry shows it
// with control characters written out), else the entry's text.
wxString EntryName(const wxListBox& list, unsigned int i) {
  // Asked first because GetClientObject may be used only on a list that holds client objects.
  if (list.HasClientObjectData()) {
    if (const auto* data = dynamic_cast<const wxStringClientData*>(list.GetClientObject(i))) return data->GetData();
  }
  return list.GetString(i);
}

wxArrayString EntryNames(const wxListBox& list) {
  wxArrayString names;
  for (unsigned int i = 0; i < list.GetCount(); ++i) names.Add(EntryName(list, i));
  return names;
}

}  // namespace

CListBoxValidator::CListBoxValidator(wxString* name) : m_name(name) {}

// The base starts out default-constructed, so Copy has to bring over its own state. The string is
// shared, not duplicated.
CListBoxValidator::CListBoxValidator(const CListBoxValidator& other) : wxValidator(), m_name(other.m_name) {
  Copy(other);
}

wxObject* CListBoxValidator::Clone() const { return new CListBoxValidator(*this); }

bool CListBoxValidator::Validate(wxWindow*) { return true; }

wxListBox* CListBoxValidator::GetListBox() const { return wxDynamicCast(GetWindow(), wxListBox); }

bool CListBoxValidator::TransferToWindow() {
  wxListBox* list = GetListBox();
  if (list == nullptr || m_name == nullptr) return false;
  // EntryNames keeps one name per entry in list order, so the index found is also the list's
  // index.
  const int index = MatchDeviceEntry(EntryNames(*list), *m_name);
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
    // The bound name is wiped even though the transfer fails; empty is not the same as the
    // "<Disabled>" entry.
    m_name->clear();
    return false;
  }
  *m_name = EntryName(*list, static_cast<unsigned int>(index));
  return true;
}

}  // namespace Hesk::MIDI
