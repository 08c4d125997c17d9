#include "app/image_transfer_app.h"

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/crt.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "app/image_transfer_frame.h"
#include "platform/settings/settings_store.h"
#include "run/midi_trace.h"
#include "run/product.h"
#include "run/update_run.h"

wxIMPLEMENT_CLASS(CImageTransferApp, wxApp);

namespace {
// As the terminal tool's: a usage error, before anything is sent.
constexpr int kTraceFailureStatus = 2;
}  // namespace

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

  std::unique_ptr<CMidiTrace> trace;
  if (!m_tracePath.empty()) {
    wxString error;
    trace = OpenMidiTrace(m_tracePath, "trelm-os-update", error);
    if (!trace) {
      // Support asked for the trace: an update without it would have to be done again.
      wxMessageOutputBest().Printf("%s: %s\n", "trelm-os-update", error);
      m_startFailure = kTraceFailureStatus;
      return true;
    }
  }

  auto* frame = new CImageTransferFrame(GetApplicationName(), wxDefaultPosition, wxDefaultSize);
  m_frame = frame;
  // Nothing is sent before the ports are chosen, a moment after the window opens.
  if (trace) frame->TraceTo(std::move(trace));
  frame->Show(true);
  return true;
}

int CImageTransferApp::OnRun() {
  // --help has printed the options; there is no window whose closing would end the loop.
  if (m_helpRequested) return 0;
  if (m_startFailure != 0) return m_startFailure;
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
  parser.AddOption("", "trace", "write every MIDI message to this file, one line each, for support",
                   wxCMD_LINE_VAL_STRING);
}

bool CImageTransferApp::OnCmdLineParsed(wxCmdLineParser& parser) {
  const bool ok = wxApp::OnCmdLineParsed(parser);
  if (parser.Found("version")) {
    wxPrintf("%s", DescribeVersion("trelm-os-update"));
    // Ends as --help does: no window.
    m_helpRequested = true;
  }
  parser.Found("trace", &m_tracePath);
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
