#include "app/image_transfer_frame.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "app/midi_setup.h"
#include "app/my_xrc_panel.h"
#include "app/resources/app_icons.h"
#include "app/resources/layout_resources.h"
#include "run/port.h"
#include "run/midi_trace.h"
#include "run/product.h"

wxIMPLEMENT_CLASS(CImageTransferFrame, wxDialog);

wxBEGIN_EVENT_TABLE(CImageTransferFrame, wxDialog)
  EVT_BUTTON(XRCID("ID_UPDATE_BUTTON"), CImageTransferFrame::OnUpdateButton)
  EVT_CLOSE(CImageTransferFrame::OnClose)
  EVT_TIMER(wxID_ANY, CImageTransferFrame::OnTimer)
wxEND_EVENT_TABLE()

int CImageTransferFrame::s_firstSelectionDelayMs = CImageTransferFrame::kFirstSelectionDelayMs;
int CImageTransferFrame::s_retrySelectionDelayMs = CImageTransferFrame::kRetrySelectionDelayMs;

void CImageTransferFrame::SetSelectionDelaysForTesting(int firstMs, int retryMs) {
  s_firstSelectionDelayMs = firstMs;
  s_retrySelectionDelayMs = retryMs;
}

namespace {

// The layout loader's handlers are process-wide; adding them once keeps a second window (in
// tests) from stacking duplicates.
void PrepareLayoutLoader() {
  // The layout creates its panel by the class name "myXRCPanel".
  if (myXRCPanel::GetRegistration() == nullptr) wxLogError("The panel class of the window layout is missing.");
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  wxXmlResource::Get()->InitAllHandlers();
  wxImage::AddHandler(new wxXPMHandler);
#if wxUSE_LIBJPEG  // the Windows build's toolkit carries no JPEG: nothing of the tool is one
  wxImage::AddHandler(new wxJPEGHandler);
#endif
  wxImage::AddHandler(new wxPNGHandler);
}

}  // namespace

CImageTransferFrame::CImageTransferFrame(const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxDialog(nullptr, wxID_ANY, title, pos, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr),
      m_timer(),
      m_midiSetup(nullptr),
      m_run(),
      m_statusText(nullptr),
      m_osText(nullptr),
      m_gauge(nullptr),
      m_updateButton(nullptr),
      m_statusWidth(0),
      m_done(false) {
  PrepareLayoutLoader();
  InitLayoutResources();
  m_done = false;

  wxPanel* panel = wxXmlResource::Get()->LoadPanel(this, "ID_PANEL");
  if (panel != nullptr) {
    m_osText = XRCCTRL(*panel, "ID_OS_STATIC_TEXT", wxStaticText);
    m_statusText = XRCCTRL(*panel, "ID_STATIC_TEXT", wxStaticText);
    if (m_statusText != nullptr) m_statusWidth = m_statusText->GetSize().x;
    m_updateButton = XRCCTRL(*panel, "ID_UPDATE_BUTTON", wxButton);
    m_gauge = XRCCTRL(*panel, "ID_PROGRESS_BAR", wxGauge);
  } else {
    wxLogError("The window layout could not be loaded.");
  }
  if (m_updateButton != nullptr) m_updateButton->Disable();

  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  if (panel != nullptr) sizer->Add(panel, 1, 0, 0);
  SetIcons(LoadAppIcons());
  SetSizerAndFit(sizer, true);

  m_midiSetup = &CMIDISetup::GetInstance();
  m_run = std::make_unique<CUpdateRun>(this, this);

  switch (m_run->LoadImage()) {
    case CUpdateRun::EImage::kMissing: ShowOwnStatus(m_run->GetImageError()); return;
    case CUpdateRun::EImage::kInvalid: return;  // the engine has shown why
    case CUpdateRun::EImage::kAccepted: break;
  }
  ShowOwnStatus(wxString::Format("Please select the %s MIDI-ports.", kProductName));
  StartSelectionTimer(s_firstSelectionDelayMs);
}

void CImageTransferFrame::TraceTo(std::unique_ptr<CMidiTrace> trace) { m_run->TraceTo(std::move(trace)); }

CImageTransferFrame::~CImageTransferFrame() {
  m_timer.Stop();
  m_run.reset();

  if (m_gauge != nullptr) m_gauge->Destroy();
  m_gauge = nullptr;
  if (m_statusText != nullptr) m_statusText->Destroy();
  m_statusText = nullptr;
  m_osText = nullptr;
  m_updateButton = nullptr;
}

void CImageTransferFrame::StartSelectionTimer(int delayMs) {
  // A fresh id each time; the reference releases the previous one, so retries without end do
  // not use up the toolkit's pool of ids.
  m_timerId = NewControlId();
  m_timer.SetOwner(this, m_timerId);
  m_timer.StartOnce(delayMs);
}

void CImageTransferFrame::DestroyWindow() {
  m_timer.Stop();
  Destroy();
}

void CImageTransferFrame::OnTimer(wxTimerEvent&) {
  std::unique_ptr<Hesk::MIDI::CStream> stream = m_midiSetup->SelectPorts(m_run->GetPort(), -1);
  if (stream && !stream->GetInUseText().empty()) {
    // Nothing could be read through a port that another program holds: say so, and offer the
    // selection again once that program may have let go.
    ShowOwnStatus(stream->GetInUseText());
    StartSelectionTimer(s_retrySelectionDelayMs);
    return;
  }
  if (stream) {
    wxLogVerbose("CImageTransferFrame: ports: stream opened");
    m_run->Connect(std::move(stream));
    return;
  }
  wxLogVerbose("CImageTransferFrame: ports: none chosen; offered again in %d ms", s_retrySelectionDelayMs);
  StartSelectionTimer(s_retrySelectionDelayMs);
}

void CImageTransferFrame::OnClose(wxCloseEvent& event) {
  if (!m_run || !m_run->IsBusy()) {
    DestroyWindow();
    return;
  }
  const int answer =
      wxMessageBox("Update is in progress. Are you sure you want to quit?", "Trelm Update Tool", wxYES_NO, this);
  if (answer == wxYES || !event.CanVeto()) {
    DestroyWindow();
    return;
  }
  event.Veto();
}

void CImageTransferFrame::OnUpdateButton(wxCommandEvent&) {
  if (m_done) {
    DestroyWindow();
    return;
  }
  wxLogVerbose("CImageTransferFrame: button: Update pressed");
  if (m_updateButton != nullptr) m_updateButton->Disable();
  // Sleep is held off from here; a refused start leaves the button disabled (the engine has
  // said why) and gives it back at once.
  m_run->StartUpdate();
}

void CImageTransferFrame::RunEnded(const SRunOutcome& outcome) {
  if (outcome.kind == EOutcome::kVerified) UpdateSucceeded();
}

void CImageTransferFrame::UpdateSucceeded() {
  if (m_run) m_run->AllowSleep();
  wxLogVerbose("CImageTransferFrame: button: Done");
  if (m_updateButton != nullptr) {
    m_updateButton->SetLabel("Done");
    m_updateButton->Enable();
    m_updateButton->SetFocus();  // Space or Enter ends the tool
  }
  m_done = true;
}

void CImageTransferFrame::SetProgress(int percent) {
  if (m_gauge == nullptr) return;
  // The gauge's range is 100; a value outside it would trip the toolkit's range check. Most
  // data blocks leave the value as it was: the gauge is then left alone, not redrawn.
  const int value = wxMax(0, wxMin(percent, m_gauge->GetRange()));
  if (value != m_gauge->GetValue()) m_gauge->SetValue(value);
}

void CImageTransferFrame::ShowError(const wxString& text) { ShowStatus(text); }

void CImageTransferFrame::ShowOwnStatus(const wxString& text) {
  // The engine and the transfer client trace their own texts; this traces the window's.
  wxLogVerbose("CImageTransferFrame: %s", text);
  ShowStatus(text);
}

void CImageTransferFrame::ShowStatus(const wxString& text) {
  if (m_statusText == nullptr) return;
  m_statusText->SetLabelText(text);
  // A text longer than the line wraps onto further lines instead of running under the button,
  // and the panel makes room for them: an error must be readable in full.
  m_statusText->Wrap(m_statusWidth);
  m_statusText->GetParent()->Layout();
}

void CImageTransferFrame::ShowOSText(const wxString& text) {
  wxLogVerbose("CImageTransferFrame: OS text: %s", text);
  if (m_osText != nullptr) m_osText->SetLabelText(text);
}

void CImageTransferFrame::EnableUpdate(bool enable) {
  wxLogVerbose("CImageTransferFrame: button: Update %s", enable ? "enabled" : "disabled");
  if (m_updateButton == nullptr) return;
  m_updateButton->Enable(enable);
  // The window's one action: Space or Enter presses it without a Tab first.
  if (enable) m_updateButton->SetFocus();
}
