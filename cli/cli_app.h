#pragma once
// The application object of trelm-os-update-cli: a console application on the toolkit's base
// library (no display). It parses the command line, runs one command in the toolkit's event
// loop (MIDI input arrives as posted events, timeouts are timers, exactly as for the window)
// and ends with the command's exit status (cli/exit_status.h).
//
// Ctrl-C is counted, not fatal: before an update starts one stops the command; during an
// update the first one says what stopping means and the second stops.

#include <memory>
#include <string>

#include <wx/app.h>
#include <wx/timer.h>

#include "cli/cli_options.h"
#include "cli/detector.h"
#include "cli/exit_status.h"
#include "cli/terminal_progress.h"
#include "engine/update_listener.h"

class CUpdateRun;

namespace Cli {

class CCliApp : public wxAppConsole, public IUpdateListener {
public:
  CCliApp();
  ~CCliApp() override;

  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  // The engine has verified the update (from inside its reply handling).
  void UpdateSucceeded() override;

private:
  enum class EStage { kStarting, kDetecting, kReadingVersions, kConfirming, kUpdating, kFinished };

  void Begin();
  void RunList();
  void RunDetect();
  void RunWithInstrument();
  void ConnectPorts(const wxString& inName, const wxString& outName);
  void OnVersionsRead();
  bool Confirm();
  void StartUpdate();
  void OnPoll(wxTimerEvent& event);
  // Ends the command: writes the result and leaves the event loop.
  void Finish(EExit status, const std::string& text);
  // A failure of the tool's own (not a status text): on standard error, or as the result.
  void Fail(EExit status, const std::string& text);
  // The engine has stopped: its last status text is on standard output already; standard
  // error gets what the exit status means.
  void Stopped(bool versionsRead);

  SOptions m_options;
  EStage m_stage = EStage::kStarting;
  EExit m_exit = EExit::kOk;
  bool m_loopRunning = false;
  int m_interrupts = 0;
  wxString m_inName;
  wxString m_outName;
  std::unique_ptr<CTerminalProgress> m_progress;
  std::unique_ptr<CDetector> m_detector;
  std::unique_ptr<CUpdateRun> m_run;
  wxTimer m_poll;
  bool m_hasTimers = true;
};

}  // namespace Cli
