#pragma once
// Helpers for the application's GUI tests, which run under Xvfb on the GUI thread.

#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/string.h>

class CImageTransferFrame;

namespace TrelmTest {

// Creates the main window with the port selection held off: a window to look at, not to run.
CImageTransferFrame* NewQuietWindow();
// Destroys the window (when it still exists), waits until it is gone and gives the port
// selection its usual delays back.
void CloseQuietWindow(CImageTransferFrame* frame);

// Runs a nested event loop until done() holds or timeoutMs passes; returns done(). The loop
// ends only while it is the innermost one, so a modal dialog that a test forgot stays visible
// in the failure instead of being torn down.
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs);

// Lets the toolkit handle what is pending (paint, idle, delayed deletion) for about ms.
void PumpEvents(int ms);

// Emulates a click on the dialog's button with that id as the toolkit delivers it: a button
// event from the button, which reaches the dialog's standard handling (validators, EndModal).
void ClickButton(wxDialog* dialog, int id);

// Ends a dialog that a simulated button press left open (a refused validation) with Cancel. A
// dialog already ended with a code is left alone: on Windows it stays modal until its loop has
// run out, and a second end would replace that code.
void EndIfStillOpen(wxDialog* dialog);

// Saves what the screen shows inside the window's rectangle as a PNG (ImageMagick's import
// on the Xvfb display), in the screen's own pixels: on a display scaled to 200 % the picture
// is twice the window's size. Returns false when the picture could not be taken.
bool SaveScreenshot(wxWindow* window, const wxString& path);

// The folder where tests leave their pictures: TRELM_TEST_OUTPUT_DIR, else the current folder.
wxString OutputDir();

// Intercepts every modal dialog. The script gets the dialog before it is shown and answers
// with the id ShowModal should return at once, or wxID_NONE to let the dialog open (the
// script then usually drives it with CallAfter, inside the dialog's own modal loop).
class CModalScript : public wxModalDialogHook {
public:
  using Script = std::function<int(wxDialog*)>;
  explicit CModalScript(Script script);
  ~CModalScript() override;

  struct SSeen {
    wxString title;    // a message box's caption
    wxString message;  // a message box's text; empty for other dialogs
  };
  // The dialogs seen, in order.
  const std::vector<SSeen>& Seen() const { return m_seen; }
  void SetScript(Script script) { m_script = std::move(script); }

protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

private:
  Script m_script;
  std::vector<SSeen> m_seen;
};

}  // namespace TrelmTest
