#pragma once
// The application object: names the tool after its vendor and product (the names under which
// the user's settings are kept), creates and shows the main window, and writes the settings out
// when the run ends. The window hears of a verified update from the engine itself.
//
// Command line: the toolkit's standard options. --verbose also writes every status text and
// every state change of the update engine to standard error, one line each. An option the
// toolkit does not know is reported on standard error and the tool starts anyway; --help
// prints the options, and --version the tool's version and the OS it carries, and both end the
// tool without opening the window. --trace FILE writes every MIDI message to FILE
// (run/midi_trace.h); a FILE that cannot be written is reported and ends the tool with status 2
// before the window opens.
//
// Environment: TRELM_TEST_TIMEOUT_MS (tests only), 1 to 20000, replaces every 20 s reply
// timeout; the tool says so in one line on standard error, or that it ignores the value.
//
// Everything here runs on the GUI thread.

#include <wx/app.h>
#include <wx/weakref.h>

class CImageTransferFrame;

class CImageTransferApp : public wxApp {
public:
  CImageTransferApp();

  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  void OnInitCmdLine(wxCmdLineParser& parser) override;
  bool OnCmdLineParsed(wxCmdLineParser& parser) override;
  bool OnCmdLineError(wxCmdLineParser& parser) override;
  bool OnCmdLineHelp(wxCmdLineParser& parser) override;

  CImageTransferFrame* GetFrame() const { return m_frame.get(); }

private:
  // The main window belongs to the toolkit; the weak reference clears itself when it is gone.
  wxWeakRef<CImageTransferFrame> m_frame;
  bool m_helpRequested;
  wxString m_tracePath;
  int m_startFailure = 0;  // the exit status when the tool ends before its window opens

  wxDECLARE_CLASS(CImageTransferApp);
};
