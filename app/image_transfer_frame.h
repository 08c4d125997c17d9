#pragma once
// The tool's only window: the product logo, the OS version it carries, one status line, the
// Update button and a progress gauge, all loaded from the embedded layout. It owns the run
// (run/update_run.h), which holds the MIDI port, the update engine and the image resource; it
// offers the MIDI port selection shortly after start and again until ports are opened; starts
// the update; asks before quitting during one; and ends the tool on "Done".
//
// Button texts over a run: "Update" (disabled until the instrument's versions are read, and
// again from the press until the end of the run) and "Done" after a verified update.
//
// Everything here runs on the GUI thread: window events, the selection timer, MIDI input (as
// events posted to the port) and the engine's timeouts.

#include <memory>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/windowid.h>

#include "transfer/progress.h"

#include "engine/update_listener.h"
#include "run/update_run.h"

class CMIDISetup;

class CImageTransferFrame : public wxDialog, public IProgress, public IUpdateListener {
public:
  // How long after start the port selection is first offered, and how long after a selection
  // that opened no ports it comes back.
  static constexpr int kFirstSelectionDelayMs = 500;
  static constexpr int kRetrySelectionDelayMs = 5000;

  CImageTransferFrame(const wxString& title, const wxPoint& pos, const wxSize& size);
  ~CImageTransferFrame() override;

  // The engine has verified the update: the button now reads "Done" and ends the tool.
  void UpdateSucceeded();

  // IUpdateListener, called by the engine on the GUI thread. The window learns of the versions
  // through EnableUpdate and shows every end through its status line; only a verified update
  // changes the button.
  void VersionsRead() override {}
  void RunEnded(const SRunOutcome& outcome) override;

  // IProgress, called by the engine and the transfer client on the GUI thread.
  void SetProgress(int percent) override;
  void ShowError(const wxString& text) override;
  void ShowStatus(const wxString& text) override;
  void ShowOSText(const wxString& text) override;
  void EnableUpdate(bool enable) override;

  // Every MIDI message of the run goes into the trace from now on.
  void TraceTo(std::unique_ptr<CMidiTrace> trace);

  bool IsDone() const { return m_done; }
  CUpdateEngine* GetEngine() const { return m_run ? m_run->GetEngine() : nullptr; }
  CPort* GetPort() const { return m_run ? m_run->GetPort() : nullptr; }

  // Tests only: shortens the port selection delays for windows created afterwards. The tool
  // itself never calls it.
  static void SetSelectionDelaysForTesting(int firstMs, int retryMs);

private:
  // The three event handlers run on the GUI thread from the event loop. OnTimer and OnClose
  // open modal dialogs whose nested loops go on delivering MIDI input, engine timeouts and
  // window events meanwhile; neither may rely on the engine's state before the dialog once it
  // has ended.

  // "Update": starts the update; "Done": ends the tool.
  void OnUpdateButton(wxCommandEvent& event);
  // A close request: granted at once while the engine is idle or stopped, else only after Yes
  // to the quit question (or when it cannot be refused).
  void OnClose(wxCloseEvent& event);
  // The selection timer: offers the port selection; a stream goes to the port and the engine
  // reads the instrument's versions, no stream re-arms the timer.
  void OnTimer(wxTimerEvent& event);

  // A text of the window's own control flow: traced for --verbose, then shown.
  void ShowOwnStatus(const wxString& text);
  void StartSelectionTimer(int delayMs);
  // Stops the selection timer first, so that no selection dialog opens over a dying window.
  void DestroyWindow();

  // The run holds the port, the engine and the image resource (shared with the terminal front
  // end) and deletes the engine first, then the image resource, then the port.
  wxTimer m_timer;
  wxWindowIDRef m_timerId;
  CMIDISetup* m_midiSetup;
  std::unique_ptr<CUpdateRun> m_run;
  wxStaticText* m_statusText;
  wxStaticText* m_osText;
  wxGauge* m_gauge;
  wxButton* m_updateButton;
  int m_statusWidth;  // the status line's width in the layout; longer texts wrap
  bool m_done;

  static int s_firstSelectionDelayMs;
  static int s_retrySelectionDelayMs;

  wxDECLARE_CLASS(CImageTransferFrame);
  wxDECLARE_EVENT_TABLE();
};
