#pragma once
// The application object: names the tool after its vendor and product (the names under which
// the user's settings are kept), creates and shows the main window, relays the engine's notice
// of a verified update to it, and writes the settings out when the run ends.
//
// Command line: the toolkit's standard options. --verbose also writes every status text and
// every state change of the update engine to standard error, one line each. An option the
// toolkit does not know is reported on standard error and the tool starts anyway; --help
// prints the options and ends the tool without opening the window.
//
// Environment: TRELM_TEST_TIMEOUT_MS (tests only), 1 to 20000, replaces every 20 s reply
// timeout; the tool says so in one line on standard error, or that it ignores the value.
//
// Everything here runs on the GUI thread.

#include <wx/app.h>
#include <wx/weakref.h>

#include "engine/update_listener.h"

class CImageTransferFrame;

class CImageTransferApp : public wxApp, public IUpdateListener {
public:
  CImageTransferApp();

  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  bool OnCmdLineParsed(wxCmdLineParser& parser) override;
  bool OnCmdLineError(wxCmdLineParser& parser) override;
  bool OnCmdLineHelp(wxCmdLineParser& parser) override;

  // Called by the update engine through the application object once the instrument reports
  // the image's version and build after the restart: on the GUI thread, from inside the
  // engine's reply handling, so it must not destroy the window (and with it the engine).
  void UpdateSucceeded() override;

  CImageTransferFrame* GetFrame() const { return m_frame.get(); }

private:
  static void ApplyTestTimeout();
  // The main window belongs to the toolkit; the weak reference clears itself when it is gone.
  wxWeakRef<CImageTransferFrame> m_frame;
  bool m_helpRequested;

  wxDECLARE_CLASS(CImageTransferApp);
};
