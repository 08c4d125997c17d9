/*
 * Builds the MIDI device dialog in code and moves two device names between its lists and a
 * settings copy. Create makes the controls first, then fills the lists, adds a note if there is
 * something to explain, and finally attaches the validators. These point straight into m_settings,
 * so a transfer in either direction works on that copy, which the caller loads with SetSettings
 * and reads back with GetSettings.
 */
#include "hesk/midi/dlg_midi_base.h"

#include <wx/clntdata.h>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "hesk/midi/device_list.h"
#include "hesk/midi/list_box_validator.h"

namespace Hesk::MIDI {

namespace {

constexpr int kBorder = 5;

}  // namespace

CDlgMIDIBase::CDlgMIDIBase() : m_settings(), m_inputList(nullptr), m_outputList(nullptr) {}

bool CDlgMIDIBase::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                          const wxSize& size, long style) {
  m_inputList = nullptr;
  m_outputList = nullptr;
  // Keeps command events from the lists and buttons from travelling on to the parent window. Set
  // before the window is created.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
  wxDialog::Create(parent, id, title, pos, size, style);
  CreateControls();
  FillDeviceList(m_inputList, ESide::Input);
  FillDeviceList(m_outputList, ESide::Output);
  // Empty lists then have their reason in words, not only "<Disabled>".
  ShowNoteLine(UnreachableText());
  AttachValidator(ESide::Input, m_inputList);
  AttachValidator(ESide::Output, m_outputList);
  return true;
}

void CDlgMIDIBase::CreateControls() {
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* lists = new wxBoxSizer(wxHORIZONTAL);
  top->Add(lists, 1, wxEXPAND | wxALL, kBorder);

  // The input side is created first: the toolkit runs the validators in creation order.
  auto* inSide = new wxBoxSizer(wxVERTICAL);
  // Both sides get proportion 1, so they share the dialog's width equally.
  lists->Add(inSide, 1, wxEXPAND | wxALL, kBorder);
  inSide->Add(new wxStaticText(this, wxID_STATIC, _("MIDI in")), 0, wxALL, kBorder);
  m_inputList = new wxListBox(this, kIdInputList, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  inSide->Add(m_inputList, 1, wxEXPAND, kBorder);

  auto* outSide = new wxBoxSizer(wxVERTICAL);
  lists->Add(outSide, 1, wxEXPAND | wxALL, kBorder);
  outSide->Add(new wxStaticText(this, wxID_STATIC, _("MIDI out")), 0, wxALL, kBorder);
  m_outputList = new wxListBox(this, kIdOutputList, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
  outSide->Add(m_outputList, 1, wxEXPAND, kBorder);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT, kBorder);
  auto* ok = new wxButton(this, wxID_OK, _("OK"));
  // Makes Enter press OK.
  ok->SetDefault();
  buttons->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);
  buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALIGN_CENTER_VERTICAL | wxALL, kBorder);

  // Not fitted: the dialog keeps the size it was created with and the lists share it.
  SetSizer(top);
}

void CDlgMIDIBase::FillDeviceList(wxListBox* list, ESide side) {
  if (list == nullptr) return;
  // The list owns the client data objects, so clearing it deletes them along with the entries.
  list->Clear();
  // Each entry shows the device's name with its control characters written out, and keeps the
  // name itself as its client data, for the validator to save and match.
  list->Append(kDisabledEntry, new wxStringClientData(kDisabledEntry));
  for (const wxString& name : ListDeviceNames(side == ESide::Input ? EDeviceSide::Input : EDeviceSide::Output))
    list->Append(ShowableDeviceName(name), new wxStringClientData(name));
}

void CDlgMIDIBase::ShowNoteLine(const wxString& text) {
  wxSizer* top = GetSizer();
  // The first note stays: once Create has shown why no device can be reached, a later text is
  // dropped.
  if (text.empty() || top == nullptr || FindWindow(kIdNoteLine) != nullptr) return;
  wxLogVerbose("MIDI Interfaces: %s", text);
  auto* line = new wxStaticText(this, kIdNoteLine, text);
  // The line has a border of 2 * kBorder on its left and right, together the 4 * kBorder taken off
  // here.
  line->Wrap(GetClientSize().GetWidth() - 4 * kBorder);
  top->Insert(0, line, 0, wxEXPAND | wxALL, 2 * kBorder);
  // Grows by the wrapped text plus its borders above and below, so the lists keep their height: a
  // text 30 pixels high adds 50. The height must be read after Wrap, which decides the number of
  // lines.
  SetSize(GetSize() + wxSize(0, line->GetBestSize().GetHeight() + 4 * kBorder));
  Layout();
}

void CDlgMIDIBase::AttachValidator(ESide side, wxListBox* list) {
  if (list == nullptr) return;
  wxString* name = side == ESide::Input ? &m_settings.inName : &m_settings.outName;
  // SetValidator stores a clone, so the temporary may go; the clone keeps the pointer to the field
  // of m_settings.
  list->SetValidator(CListBoxValidator(name));
}

bool CDlgMIDIBase::TransferDataToWindow() {
  // Labels and buttons carry no validator and are passed over. When the input name has no entry,
  // the loop ends before the output list, which then keeps the selection it had.
  for (wxWindow* child : GetChildren()) {
    wxValidator* validator = child->GetValidator();
    if (validator != nullptr && !validator->TransferToWindow()) return false;
  }
  return true;
}

// Changes the copy alone; the lists follow at the next TransferDataToWindow.
void CDlgMIDIBase::SetSettings(const CMIDISettings& settings) { m_settings = settings; }

void CDlgMIDIBase::GetSettings(CMIDISettings& settings) const { settings = m_settings; }

}  // namespace Hesk::MIDI
