/*
 * Lets GUI tests run the toolkit's events for a limited time and act on windows and dialogs as a
 * user would. Waiting is built on RunEventLoopUntil, which PumpEvents, CloseQuietWindow and,
 * through PumpEvents, SaveScreenshot rely on. CModalScript hooks into modal dialogs for as long as
 * the object lives.
 */
#include "tests/app/gui_test_support.h"

#include <cstdlib>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/platinfo.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/math.h>
#include <wx/msgdlg.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/image_transfer_frame.h"

namespace TrelmTest {

CImageTransferFrame* NewQuietWindow() {
  // The delays are static and must be set before the window is built; 600000 ms is ten minutes,
  // longer than a test should take.
  CImageTransferFrame::SetSelectionDelaysForTesting(600000, 600000);
  return new CImageTransferFrame(wxTheApp->GetAppName(), wxDefaultPosition, wxDefaultSize);
}

void CloseQuietWindow(CImageTransferFrame* frame) {
  wxWeakRef<CImageTransferFrame> window = frame;
  if (window) window->Destroy();
  // Destroying a top-level window is deferred, so events must run before it is really deleted; the
  // weak reference turns null at that moment.
  RunEventLoopUntil([&] { return window.get() == nullptr; }, 2000);
  CImageTransferFrame::SetSelectionDelaysForTesting(CImageTransferFrame::kFirstSelectionDelayMs,
                                                    CImageTransferFrame::kRetrySelectionDelayMs);
}

bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  wxGUIEventLoop loop;
  wxStopWatch clock;
  wxTimer poll;
  poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // The timer also fires inside a nested modal loop. The exit is then skipped and tried again at
    // a later tick, once this loop is the active one.
    if ((done() || clock.Time() > timeoutMs) && wxEventLoopBase::GetActive() == &loop) loop.Exit();
  });
  poll.Start(10);
  loop.Run();
  poll.Stop();
  // The condition is evaluated afresh, so done() runs many times and must tolerate that.
  return done();
}

void PumpEvents(int ms) {
  wxStopWatch clock;
  // The extra second is only a fallback: for 300 ms the condition ends the wait, and the limit is
  // 1300 ms.
  RunEventLoopUntil([&] { return clock.Time() >= ms; }, ms + 1000);
}

void ClickButton(wxDialog* dialog, int id) {
  wxWindow* button = dialog->FindWindow(id);
  if (button == nullptr) return;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  // The event is handled synchronously, so the caller can check right afterwards whether the
  // dialog is still modal.
  button->GetEventHandler()->ProcessEvent(click);
}

void EndIfStillOpen(wxDialog* dialog) {
  if (dialog->IsModal() && dialog->GetReturnCode() == 0) dialog->EndModal(wxID_CANCEL);
}

bool SaveScreenshot(wxWindow* window, const wxString& path) {
  window->Raise();
  window->Update();
  PumpEvents(300);
  // The toolkit places windows in logical pixels; the screen holds physical ones.
  const double scale = window->GetContentScaleFactor();
  const wxRect logical = window->GetScreenRect();
  // Position and size are both scaled: at a factor of 2, a 400 x 200 window at (50, 30) becomes
  // 800 x 400 at (100, 60).
  const wxRect r(wxRound(logical.x * scale), wxRound(logical.y * scale), wxRound(logical.width * scale),
                 wxRound(logical.height * scale));
  if (wxPlatformInfo::Get().GetOperatingSystemId() & wxOS_WINDOWS) {
    // Under Windows (and Wine) the screen is read through the toolkit: no X tools there.
    wxBitmap picture(r.width, r.height);
    wxMemoryDC memory(picture);
    wxScreenDC screen;
    memory.Blit(0, 0, r.width, r.height, &screen, r.x, r.y);
    // The bitmap must be released from the memory DC before it is converted and saved.
    memory.SelectObject(wxNullBitmap);
    return picture.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
  }
  const wxString command = wxString::Format("import -window root -crop %dx%d+%d+%d +repage '%s' 2>/dev/null", r.width,
                                            r.height, r.x, r.y, path);
  return std::system(command.utf8_str()) == 0 && wxFileExists(path);
}

wxString OutputDir() {
  wxString dir;
  if (wxGetEnv("TRELM_TEST_OUTPUT_DIR", &dir) && !dir.empty()) return dir;
  return wxGetCwd();
}

CModalScript::CModalScript(Script script) : m_script(std::move(script)) { Register(); }

CModalScript::~CModalScript() { Unregister(); }

int CModalScript::Enter(wxDialog* dialog) {
  // Recorded before the script runs, so dialogs that the script answers without opening are listed
  // too.
  if (auto* box = wxDynamicCast(dialog, wxMessageDialog))
    m_seen.push_back({box->GetCaption(), box->GetMessage()});
  else
    m_seen.push_back({dialog->GetTitle(), wxString()});
  return m_script ? m_script(dialog) : wxID_NONE;
}

void CModalScript::Exit(wxDialog*) {}

}  // namespace TrelmTest
