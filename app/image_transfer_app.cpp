#include "app/image_transfer_app.h"

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/crt.h>
#include <wx/log.h>

#include "app/image_transfer_frame.h"
#include "platform/settings/settings_store.h"
#include "run/product.h"
#include "run/update_run.h"

wxIMPLEMENT_CLASS(CImageTransferApp, wxApp);

CImageTransferApp::CImageTransferApp() : m_frame(), m_helpRequested(false) {}

bool CImageTransferApp::OnInit() {
  // The standard options; whatever they say, the tool starts (an unknown option has been
  // reported on standard error by then).
  (void)wxApp::OnInit();
  if (m_helpRequested) return true;

  ApplyTestTimeoutFromEnvironment();

  SetVendorName(kVendorName);
  SetAppName(GetApplicationName());
  // Before anything reads settings: the store named after vendor and application.
  delete wxConfigBase::Set(CreateSettingsStore(GetVendorName(), GetAppName()));

  auto* frame = new CImageTransferFrame(GetApplicationName(), wxDefaultPosition, wxDefaultSize);
  m_frame = frame;
  frame->Show(true);
  return true;
}

int CImageTransferApp::OnRun() {
  // --help has printed the options; there is no window whose closing would end the loop.
  if (m_helpRequested) return 0;
  return wxApp::OnRun();
}

int CImageTransferApp::OnExit() {
  // Deleting the store writes out the settings saved during the run. Nothing may create a
  // default store (a file of its own in the home folder) after this point.
  delete wxConfigBase::Set(nullptr);
  wxConfigBase::DontCreateOnDemand();
  return 0;
}

void CImageTransferApp::OnInitCmdLine(wxCmdLineParser& parser) {
  wxApp::OnInitCmdLine(parser);
  parser.AddSwitch("", "version", "print the tool's version and the OS version it carries, and end");
}

bool CImageTransferApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  const bool ok = wxApp::OnCmdLineParsed(parser);
  if (parser.Found("version")) {
    wxPrintf("%s", DescribeVersion("trelm-os-update"));
    // Ends as --help does: no window.
    m_helpRequested = true;
  }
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
