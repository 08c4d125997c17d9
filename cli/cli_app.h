#pragma once
// The application object of trelm-os-update-cli: a console application on the toolkit's base
// library (no display). It parses the command line, runs one command in the toolkit's event
// loop (MIDI input arrives as posted events, timeouts are timers, exactly as for the window)
// and ends with the command's exit status (cli/exit_status.h).
//
// The engine tells it, through IUpdateListener, when the versions are read and how the run
// ended; the exit status comes from the outcome's kind (cli/exit_status.h).
//
// Ctrl-C is counted, not fatal: before an update starts one stops the command; during an
// update the first one says what stopping means and the second stops. SIGTERM stops at once.
// From the stopping signal on the ports send nothing (CPort::StopSendingWhen); the result then
// says where the instrument was left.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/timer.h>

#include "cli/cli_options.h"
#include "cli/exit_status.h"
#include "cli/terminal_progress.h"
#include "engine/update_listener.h"
#include "run/detector.h"

class CUpdateRun;

namespace Cli {

class CCliApp : public wxAppConsole, public IUpdateListener {
public:
  CCliApp();
  ~CCliApp() override;

  bool OnInit() override;
  int OnRun() override;
  int OnExit() override;

  // IUpdateListener, called from inside the engine's reply, timeout or start handling.
  void VersionsRead() override;
  void RunEnded(const SRunOutcome& outcome) override;

private:
  enum class EStage { kStarting, kDetecting, kReadingVersions, kConfirming, kUpdating, kFinished };

  void Begin();
  void RunList();
  void RunDetect();
  // The search on every port, for detect and for --auto: Detected gets what it found.
  void StartDetector();
  void Detected(const std::vector<SInstrument>& found);
  void ReportDetected(const std::vector<SInstrument>& found);
  // --auto: the one instrument found is the one updated.
  void UseDetected(const std::vector<SInstrument>& found);
  void RunWithInstrument();
  void ConnectPorts(const wxString& inName, const wxString& outName);
  void OnVersionsRead();
  // The run's verdict on the versions (run/update_run.h): the same OS as the carried one ends
  // the command with success without touching the instrument, a newer one is refused.
  bool VersionPolicyAllows();
  enum class EAnswer { kYes, kNo, kStopped };
  EAnswer Confirm();
  void StartUpdate();
  void Verified(const SRunOutcome& outcome);
  // Ctrl-C and SIGTERM are counted by the console's signal handlers and looked at here, on the
  // loop's thread.
  void OnInterruptCheck(wxTimerEvent& event);
  // Stops the command when a signal asked for it (true then), or warns of a first Ctrl-C.
  bool ActOnSignals();
  // The result of a stop by signal: where it left the instrument.
  std::string StopText(const char* cause) const;
  // Ends the command: writes the result (in the text forms only errorLine, on standard error)
  // and leaves the event loop.
  void Finish(EExit status, const std::string& text, std::optional<std::string> errorLine = std::nullopt);
  // A failure of the tool's own (not a status text): on standard error, or as the result.
  void Fail(EExit status, const std::string& text);
  // The run has stopped: its text is on standard output already; standard error gets what the
  // exit status means.
  void Stopped(const SRunOutcome& outcome);

  SOptions m_options;
  EStage m_stage = EStage::kStarting;
  EExit m_exit = EExit::kOk;
  bool m_loopRunning = false;
  bool m_terminated = false;
  wxString m_inName;
  wxString m_outName;
  std::unique_ptr<CTerminalProgress> m_progress;
  std::unique_ptr<CDetector> m_detector;
  std::unique_ptr<CUpdateRun> m_run;
  wxTimer m_interruptCheck;
  bool m_hasTimers = true;
};

}  // namespace Cli
