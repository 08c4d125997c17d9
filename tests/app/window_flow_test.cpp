// The window's control flow around the port selection and the quit question, with the modal
// dialogs driven through the toolkit's hook: the selection offered again after a refusal, the
// Update button held back until the instrument's versions are read, and the quit question
// asked exactly while the engine is busy.

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/image_transfer_frame.h"
#include "engine/update_engine.h"
#include "hesk/midi/dlg_midi_base.h"
#include "hesk/port/timeout_handler.h"
#include "platform/midi/api/midi_options.h"
#include "platform/midi/virtual/virtual_midi.h"
#include "run/product.h"
#include "sim/sim_virtual.h"
#include "tests/app/gui_test_support.h"

namespace {

using Hesk::MIDI::CDlgMIDIBase;
using TrelmTest::ClickButton;
using TrelmTest::CModalScript;
using TrelmTest::RunEventLoopUntil;

// The label may hold line breaks from wrapping, so they become spaces and tests can compare
// against one unbroken sentence. The cast result is used unchecked: a window without this control
// crashes the test instead of failing it.
wxString StatusOf(wxWindow* frame) {
  wxString shown = wxDynamicCast(frame->FindWindow(XRCID("ID_STATIC_TEXT")), wxStaticText)->GetLabelText();
  shown.Replace("\n", " ");
  return shown;
}

wxButton* ButtonOf(wxWindow* frame) { return wxDynamicCast(frame->FindWindow(XRCID("ID_UPDATE_BUTTON")), wxButton); }

// Chooses the entry in both lists and presses OK, inside the dialog's own modal loop.
void ChooseBothAndConfirm(wxDialog* dialog, const wxString& entry) {
  // The hook runs before the dialog is shown, so the work is queued for its modal loop. The entry
  // is captured by value because the caller's string may be gone by then.
  dialog->CallAfter([dialog, entry] {
    for (int id : {CDlgMIDIBase::kIdInputList, CDlgMIDIBase::kIdOutputList}) {
      auto* list = wxDynamicCast(dialog->FindWindow(id), wxListBox);
      // The match is case-sensitive. An entry that is not listed gives wxNOT_FOUND, which leaves
      // the list without a selection, and OK is then refused.
      list->SetSelection(list->FindString(entry, true));
    }
    ClickButton(dialog, wxID_OK);
    // Without this a refused OK would leave the modal loop waiting for a user and the test would
    // hang.
    TrelmTest::EndIfStillOpen(dialog);
  });
}

// Each test sets up its devices and modal script first, then calls Open(), because the selection
// dialog comes up by itself shortly afterwards. The delays, the timeout and the system-device
// switch are static settings that outlive a window, so they are set again around each test.
class WindowFlowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Keeps the machine's real ports out of the lists, so a test meets just the virtual devices it
    // creates.
    Platform::Midi::SetSystemDevicesEnabled(false);
    CImageTransferFrame::SetSelectionDelaysForTesting(20, kRetryMs);
  }
  void TearDown() override {
    // Destroy() on a top-level window only schedules the deletion, so the loop below must run
    // before the delays are put back. A test that closed the window itself leaves null here.
    if (CImageTransferFrame* frame = m_frame.get()) frame->Destroy();
    RunEventLoopUntil([this] { return m_frame.get() == nullptr; }, 2000);
    Hesk::Port::CTimeoutHandler::SetTestDuration(0);
    CImageTransferFrame::SetSelectionDelaysForTesting(CImageTransferFrame::kFirstSelectionDelayMs,
                                                      CImageTransferFrame::kRetrySelectionDelayMs);
  }
  void Open() {
    m_frame = new CImageTransferFrame(GetApplicationName(), wxDefaultPosition, wxDefaultSize);
    m_frame->Show();
  }

  static constexpr int kRetryMs = 150;
  // Turns null by itself when the window is deleted, which is how the tests see that a close went
  // through.
  wxWeakRef<CImageTransferFrame> m_frame;
};

TEST_F(WindowFlowTest, RefusedSelectionIsOfferedAgainAfterTheRetryDelay) {
  wxStopWatch clock;
  std::vector<long> offered;
  CModalScript script([&](wxDialog* dialog) {
    offered.push_back(clock.Time());
    dialog->CallAfter([dialog] { ClickButton(dialog, wxID_CANCEL); });
    return wxID_NONE;
  });
  Open();
  // Four offers give three gaps to measure.
  ASSERT_TRUE(RunEventLoopUntil([&] { return offered.size() >= 4; }, 10000));
  // Starts at 1 because the first offer follows the 20 ms delay and has no predecessor. A gap also
  // includes the time the dialog was open, so only the lower bound of 150 ms is checked.
  for (size_t i = 1; i < offered.size(); ++i) EXPECT_GE(offered[i] - offered[i - 1], kRetryMs) << "offer " << i;
  for (const auto& seen : script.Seen()) EXPECT_EQ(seen.title, "MIDI Interfaces");
  EXPECT_EQ(StatusOf(m_frame), "Please select the Trelm Drum MIDI-ports.");
  EXPECT_FALSE(ButtonOf(m_frame)->IsEnabled());
}

TEST_F(WindowFlowTest, ButtonWaitsForTheVersionsAndClosingWhenIdleAsksNothing) {
  // Must exist before the window opens, so that the dialog finds its port to list.
  Sim::CSimVirtual instrument("Trelm Drum", Sim::CSimConfig{});
  CModalScript script([](wxDialog* dialog) {
    // A quit question would be answered No and recorded in Seen(), so an unexpected one shows up
    // in the count after closing.
    if (wxDynamicCast(dialog, wxMessageDialog) != nullptr) return static_cast<int>(wxID_NO);
    ChooseBothAndConfirm(dialog, "Trelm Drum");
    return static_cast<int>(wxID_NONE);
  });
  Open();
  // Disabled from the start until the reading of the versions has ended.
  ASSERT_TRUE(RunEventLoopUntil(
      [&] {
        // The condition is evaluated repeatedly while the loop runs, so this samples the button
        // throughout the reading, not just once.
        if (!script.Seen().empty() && m_frame->GetEngine()->IsBusy()) {
          EXPECT_FALSE(ButtonOf(m_frame)->IsEnabled());
        }
        return ButtonOf(m_frame)->IsEnabled();
      },
      10000));
  EXPECT_EQ(StatusOf(m_frame), "Your current OS is v1.07, build 170.");
  EXPECT_EQ(script.Seen().size(), 1u);
  EXPECT_EQ(wxWindow::FindFocus(), ButtonOf(m_frame)) << "Space or Enter presses Update";

  m_frame->Close();
  EXPECT_TRUE(RunEventLoopUntil([this] { return m_frame.get() == nullptr; }, 2000));
  EXPECT_EQ(script.Seen().size(), 1u);  // no question
}

// The interface unplugged while the window waits for Update: said at once, Update disabled,
// and no timeout later; closing asks nothing.
TEST_F(WindowFlowTest, AnInterfaceUnpluggedWhileIdleIsSaidAtOnceAndUpdateDisabled) {
  Hesk::Port::CTimeoutHandler::SetTestDuration(200);
  // Held by pointer so that the test can destroy the device while the window is still open.
  auto instrument = std::make_unique<Sim::CSimVirtual>("Trelm Drum", Sim::CSimConfig{});
  CModalScript script([](wxDialog* dialog) {
    if (wxDynamicCast(dialog, wxMessageDialog) != nullptr) return static_cast<int>(wxID_NO);
    ChooseBothAndConfirm(dialog, "Trelm Drum");
    return static_cast<int>(wxID_NONE);
  });
  Open();
  ASSERT_TRUE(RunEventLoopUntil([&] { return ButtonOf(m_frame)->IsEnabled(); }, 10000));

  instrument.reset();  // the interface goes, with both its sides
  const wxString text =
      "ERROR: The MIDI interface 'Trelm Drum' was disconnected. The Trelm Drum was not changed. Reconnect the "
      "interface and start again.";
  ASSERT_TRUE(RunEventLoopUntil([&] { return StatusOf(m_frame) == text; }, 1000)) << StatusOf(m_frame);
  EXPECT_FALSE(ButtonOf(m_frame)->IsEnabled());
  // The condition never holds, so this waits the full 600 ms, three times the 200 ms set above. A
  // late timeout message would replace the status compared next.
  RunEventLoopUntil([] { return false; }, 600);  // past the reply timeout
  EXPECT_EQ(StatusOf(m_frame), text);
  EXPECT_FALSE(m_frame->GetEngine()->IsBusy());

  m_frame->Close();
  EXPECT_TRUE(RunEventLoopUntil([this] { return m_frame.get() == nullptr; }, 2000));
  EXPECT_EQ(script.Seen().size(), 1u);  // the dialog only: no question
}

// Both sides "<Disabled>": the stream opens nothing, the version query goes unanswered.
TEST_F(WindowFlowTest, QuitIsQuestionedWhileVersionsAreReadAndNotAfterTheTimeout) {
  // Long enough to close the window while the query is still pending, short enough to then wait
  // for the timeout.
  Hesk::Port::CTimeoutHandler::SetTestDuration(1500);
  int questions = 0;
  CModalScript script([&](wxDialog* dialog) {
    if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
      ++questions;
      EXPECT_EQ(box->GetCaption(), "Trelm Update Tool");
      EXPECT_EQ(box->GetMessage(), "Update is in progress. Are you sure you want to quit?");
      return static_cast<int>(wxID_NO);
    }
    ChooseBothAndConfirm(dialog, "<Disabled>");
    return static_cast<int>(wxID_NONE);
  });
  Open();
  ASSERT_TRUE(RunEventLoopUntil([&] { return m_frame->GetEngine()->IsBusy(); }, 5000));

  m_frame->Close();
  // The hook answers without showing the box, so the question is already counted when Close()
  // returns.
  EXPECT_EQ(questions, 1);
  // Deletion is delayed, so a window that ignored the No would only disappear once events are
  // handled.
  TrelmTest::PumpEvents(50);
  ASSERT_NE(m_frame.get(), nullptr) << "No keeps the window";

  ASSERT_TRUE(RunEventLoopUntil([&] { return StatusOf(m_frame) == "ERROR: Timeout: No reply from synth"; }, 10000));
  EXPECT_EQ(m_frame->GetEngine()->GetState(), CUpdateEngine::UE_STOPPED);
  EXPECT_FALSE(ButtonOf(m_frame)->IsEnabled());

  // The engine has stopped and is no longer busy, so this close goes through and the count stays
  // at 1.
  m_frame->Close();
  EXPECT_TRUE(RunEventLoopUntil([this] { return m_frame.get() == nullptr; }, 2000));
  EXPECT_EQ(questions, 1);
}

TEST_F(WindowFlowTest, APortInUseByAnotherProgramIsSaidAndTheSelectionOfferedAgain) {
  Platform::Midi::CVirtualDevice held("USB MIDI 1");
  // Set before Open(), so the first attempt to open the port already meets the refusal.
  held.SetInUseElsewhere(true);
  CModalScript script([](wxDialog* dialog) {
    ChooseBothAndConfirm(dialog, "USB MIDI 1");
    return static_cast<int>(wxID_NONE);
  });
  Open();
  // The second dialog proves the retry. The outer loop cannot end while a dialog is modal, so the
  // status is read after that dialog has closed.
  ASSERT_TRUE(RunEventLoopUntil([&] { return script.Seen().size() >= 2; }, 10000));
  EXPECT_EQ(StatusOf(m_frame),
            "MIDI input 'USB MIDI 1' is in use by another program. Close that program and try again.");
  EXPECT_FALSE(ButtonOf(m_frame)->IsEnabled());
}

TEST_F(WindowFlowTest, EscapeDoesNotHideTheWindow) {
  // Ten minutes keeps the selection dialog from opening during the test, where it would wait for
  // an answer no script gives.
  CImageTransferFrame::SetSelectionDelaysForTesting(600000, 600000);
  Open();
  wxKeyEvent escape(wxEVT_CHAR_HOOK);
  escape.m_keyCode = WXK_ESCAPE;
  escape.SetEventObject(m_frame);
  m_frame->GetEventHandler()->ProcessEvent(escape);
  // Gives a delayed hide or deletion the chance to happen before the checks.
  TrelmTest::PumpEvents(50);
  ASSERT_NE(m_frame.get(), nullptr);
  EXPECT_TRUE(m_frame->IsShown());
}

}  // namespace
