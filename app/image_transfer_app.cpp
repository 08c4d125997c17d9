#include "app/image_transfer_app.h"

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/crt.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "app/image_transfer_frame.h"
#include "app/product.h"
#include "engine/update_engine.h"
#include "platform/settings/settings_store.h"
#include "hesk/port/timeout_handler.h"

wxIMPLEMENT_CLASS(CImageTransferApp, wxApp);

namespace {

constexpr const char* kTestTimeoutVariable = "TRELM_TEST_TIMEOUT_MS";
constexpr int kReplyTimeoutMs = CUpdateEngine::kReplyTimeoutMs;

}  // namespace

CImageTransferApp::CImageTransferApp() : m_frame(), m_helpRequested(false) {}

bool CImageTransferApp::OnInit() {
  // The standard options; whatever they say, the tool starts (an unknown option has been
  // reported on standard error by then).
  (void)wxApp::OnInit();
  if (m_helpRequested)
    return true;

  ApplyTestTimeout();

  SetVendorName(kVendorName);
  SetAppName(GetApplicationName());
  // Before anything reads settings: the store named after vendor and application.
  delete wxConfigBase::Set(CreateSettingsStore(GetVendorName(), GetAppName()));

  auto* frame = new CImageTransferFrame(GetApplicationName(), wxDefaultPosition, wxDefaultSize);
  m_frame = frame;
  frame->Show(true);
  return true;
}

void CImageTransferApp::ApplyTestTimeout() {
  // The end-to-end tests shorten the instrument's 20 s reply timeout; a user never sets this.
  // Said once on standard error, so that nobody chases a timeout the environment caused.
  wxString value;
  if (!wxGetEnv(kTestTimeoutVariable, &value))
    return;
  long ms = 0;
  wxString note;
  if (value.ToLong(&ms) && ms > 0 && ms <= kReplyTimeoutMs) {
    Hesk::Port::CTimeoutHandler::SetTestDuration(static_cast<int>(ms));
    note.Printf("%s=%ld: every reply timeout is %ld ms instead of %d ms (a test setting).",
                kTestTimeoutVariable, ms, ms, kReplyTimeoutMs);
  } else {
    note.Printf("%s=\"%s\" ignored: not a whole number from 1 to %d; reply timeouts stay %d ms.",
                kTestTimeoutVariable, value, kReplyTimeoutMs, kReplyTimeoutMs);
  }
  // With --verbose the log is standard error: one line there, not two.
  if (wxLog::GetVerbose())
    wxLogVerbose("%s", note);
  else
    wxFprintf(stderr, "%s\n", note);
}

int CImageTransferApp::OnRun() {
  // --help has printed the options; there is no window whose closing would end the loop.
  if (m_helpRequested)
    return 0;
  return wxApp::OnRun();
}

int CImageTransferApp::OnExit() {
  // Deleting the store writes out the settings saved during the run. Nothing may create a
  // default store (a file of its own in the home folder) after this point.
  delete wxConfigBase::Set(nullptr);
  wxConfigBase::DontCreateOnDemand();
  return 0;
}

bool CImageTransferApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  const bool ok = wxApp::OnCmdLineParsed(parser);
  if (wxLog::GetVerbose()) {
    // One line per status text and engine state, on standard error, for support and scripts.
    delete wxLog::SetActiveTarget(new wxLogStderr());
  }
  return ok;
}

bool CImageTransferApp::OnCmdLineError(wxCmdLineParser& parser) {
  wxApp::OnCmdLineError(parser);
  // The options that were understood still count.
  OnCmdLineParsed(parser);
  return false;
}

bool CImageTransferApp::OnCmdLineHelp(wxCmdLineParser& parser) {
  m_helpRequested = true;
  return wxApp::OnCmdLineHelp(parser);
}

void CImageTransferApp::UpdateSucceeded() {
  if (CImageTransferFrame* frame = m_frame.get())
    frame->UpdateSucceeded();
}
