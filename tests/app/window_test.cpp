// The main window as a display: the embedded layout, the title, the state after construction,
// the five IProgress operations and the "Done" state.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/image_transfer_frame.h"
#include "app/my_xrc_panel.h"
#include "engine/update_listener.h"
#include "platform/resources/resource_registration.h"
#include "run/product.h"
#include "tests/app/gui_test_support.h"

namespace {

using TrelmTest::ClickButton;
using TrelmTest::CModalScript;
using TrelmTest::PumpEvents;
using TrelmTest::RunEventLoopUntil;

// Drives the main window through IProgress, IUpdateListener and button clicks, and reads the
// outcome from its child controls, which are looked up by their XRC names. The fixture makes a new
// window for each of its tests; its weak reference turns null once the window is destroyed, and
// the closing tests wait for that. Tests that expect no dialog keep a CModalScript alive while
// they act and then check that it saw nothing. The invalid-image test builds its own window,
// because its resource has to be registered first.
template <typename T>
T* Control(wxWindow* window, const char* name) {
  // Null means either that no descendant has this id or that the one found is not a T, so one null
  // check covers both.
  return wxDynamicCast(window->FindWindow(XRCID(name)), T);
}

// A label as the user reads it: a text wrapped onto several lines reads as one.
wxString Shown(wxStaticText* text) {
  // GetLabelText also drops mnemonic markup: a label stored as "Drum && Bass" comes back as "Drum
  // & Bass".
  wxString shown = text->GetLabelText();
  shown.Replace("\n", " ");
  return shown;
}

// The accessors search again on each call and go through m_frame, so they must not be used once
// the window is gone.
class WindowTest : public ::testing::Test {
protected:
  void SetUp() override { m_frame = TrelmTest::NewQuietWindow(); }
  // After a test that has already ended the window, get() gives null here instead of a dangling
  // pointer.
  void TearDown() override { TrelmTest::CloseQuietWindow(m_frame.get()); }

  wxStaticText* Status() { return Control<wxStaticText>(m_frame, "ID_STATIC_TEXT"); }
  wxStaticText* OSText() { return Control<wxStaticText>(m_frame, "ID_OS_STATIC_TEXT"); }
  wxButton* Button() { return Control<wxButton>(m_frame, "ID_UPDATE_BUTTON"); }
  wxGauge* Gauge() { return Control<wxGauge>(m_frame, "ID_PROGRESS_BAR"); }

  wxWeakRef<CImageTransferFrame> m_frame;
};

TEST_F(WindowTest, LoadedPanelHoldsTheFiveControlsWithTheLayoutLabels) {
  // A second copy of the panel, untouched by the window's own start-up.
  auto* host = new wxFrame(nullptr, wxID_ANY, "host");
  wxPanel* panel = wxXmlResource::Get()->LoadPanel(host, "ID_PANEL");
  ASSERT_NE(panel, nullptr);
  // LoadPanel returns a plain wxPanel pointer; only the run-time class shows that the layout
  // created the derived panel.
  EXPECT_TRUE(panel->IsKindOf(wxCLASSINFO(myXRCPanel)));

  ASSERT_NE(Control<wxStaticBitmap>(panel, "ID_LOGO"), nullptr);
  EXPECT_TRUE(Control<wxStaticBitmap>(panel, "ID_LOGO")->GetBitmap().IsOk());
  ASSERT_NE(Control<wxStaticText>(panel, "ID_OS_STATIC_TEXT"), nullptr);
  // This is the layout's placeholder. The window's own start-up replaces it, which is why the
  // panel is loaded into a separate host.
  EXPECT_EQ(Control<wxStaticText>(panel, "ID_OS_STATIC_TEXT")->GetLabel(), "Unknown OS and build");
  ASSERT_NE(Control<wxStaticText>(panel, "ID_STATIC_TEXT"), nullptr);
  EXPECT_EQ(Control<wxStaticText>(panel, "ID_STATIC_TEXT")->GetLabel(),
            "Please connect your Trelm Drum to the MIDI ports.");
  ASSERT_NE(Control<wxButton>(panel, "ID_UPDATE_BUTTON"), nullptr);
  EXPECT_EQ(Control<wxButton>(panel, "ID_UPDATE_BUTTON")->GetLabel(), "Update");
  ASSERT_NE(Control<wxGauge>(panel, "ID_PROGRESS_BAR"), nullptr);
  // With a range of 100, a gauge position is the percentage itself.
  EXPECT_EQ(Control<wxGauge>(panel, "ID_PROGRESS_BAR")->GetRange(), 100);
  EXPECT_EQ(Control<wxGauge>(panel, "ID_PROGRESS_BAR")->GetValue(), 0);
  // Destroying the host takes the panel with it, as its child.
  host->Destroy();
}

TEST_F(WindowTest, StartsTitledWithTheCarriedOSAndTheButtonDisabled) {
  EXPECT_EQ(m_frame->GetTitle(), "Trelm Drum OS Update");
  // "dialog" is the name wxWidgets gives a wxDialog by default.
  EXPECT_EQ(m_frame->GetName(), "dialog");
  EXPECT_FALSE(m_frame->HasFlag(wxRESIZE_BORDER));
  ASSERT_NE(Button(), nullptr);
  EXPECT_EQ(Button()->GetLabel(), "Update");
  EXPECT_FALSE(Button()->IsEnabled());
  ASSERT_NE(Gauge(), nullptr);
  EXPECT_EQ(Gauge()->GetValue(), 0);
  ASSERT_NE(OSText(), nullptr);
  EXPECT_EQ(OSText()->GetLabel(), "v1.08");
  ASSERT_NE(Status(), nullptr);
  EXPECT_EQ(Shown(Status()), "Please select the Trelm Drum MIDI-ports.");
  EXPECT_FALSE(m_frame->IsDone());
}

TEST_F(WindowTest, StatusAndErrorShareTheOneLineAndTheLaterCallWins) {
  IProgress& progress = *m_frame;
  progress.ShowStatus("Freeing space...");
  progress.ShowError("ERROR: Timeout: No reply from synth");
  EXPECT_EQ(Shown(Status()), "ERROR: Timeout: No reply from synth");
  // The second pair reverses the order, so neither kind of message can be winning by priority.
  progress.ShowError("Rebooting to update mode...");
  progress.ShowStatus("Your current OS is v1.07.");
  EXPECT_EQ(Shown(Status()), "Your current OS is v1.07.");
  // A device name with an ampersand is shown as it is, not as a mnemonic.
  progress.ShowStatus("Drum & Bass");
  // Stored unescaped, the ampersand would be taken for a mnemonic and be missing from what Shown
  // returns.
  EXPECT_EQ(Shown(Status()), "Drum & Bass");
}

TEST_F(WindowTest, LongTextWrapsWithinTheStatusLineAndStaysClearOfTheButton) {
  IProgress& progress = *m_frame;
  progress.ShowStatus("Freeing space...");
  // The height of a short text is the yardstick: the long one must come out taller, which shows
  // that it wrapped rather than being cut at the width limit.
  const int oneLine = Status()->GetSize().y;
  const wxString text = "ERROR: Update seems to have failed. Device has version 107, build 170";
  progress.ShowError(text);

  EXPECT_EQ(Shown(Status()), text);
  EXPECT_LE(Status()->GetSize().x, 265);
  EXPECT_GT(Status()->GetSize().y, oneLine);
  EXPECT_FALSE(Status()->GetRect().Intersects(Button()->GetRect()));
  // GetRect is in the parent's client coordinates, so it can be compared directly with the
  // parent's client area.
  EXPECT_TRUE(Status()->GetParent()->GetClientRect().Contains(Status()->GetRect()));
}

TEST_F(WindowTest, OSTextAndButtonFollowTheirOperations) {
  IProgress& progress = *m_frame;
  progress.ShowOSText("v1.09, build 12");
  EXPECT_EQ(OSText()->GetLabel(), "v1.09, build 12");
  progress.EnableUpdate(true);
  EXPECT_TRUE(Button()->IsEnabled());
  progress.EnableUpdate(false);
  EXPECT_FALSE(Button()->IsEnabled());
}

TEST_F(WindowTest, GaugeShowsThePercentagesPassed) {
  IProgress& progress = *m_frame;
  // Values outside the range are held at its ends: -5 shows as 0 and 250 as 100.
  const struct {
    int passed;
    int shown;
  } cases[] = {{0, 0}, {1, 1}, {37, 37}, {99, 99}, {100, 100}, {-5, 0}, {250, 100}};
  for (const auto& c : cases) {
    progress.SetProgress(c.passed);
    EXPECT_EQ(Gauge()->GetValue(), c.shown) << "passed " << c.passed;
  }
}

TEST_F(WindowTest, AfterAVerifiedUpdateTheButtonReadsDoneAndEndsTheWindow) {
  // The result is handed straight to the window as a listener, so no update has to run.
  static_cast<IUpdateListener&>(*m_frame).RunEnded({EOutcome::kVerified, "Update completed successfully."});
  EXPECT_EQ(Button()->GetLabel(), "Done");
  EXPECT_TRUE(Button()->IsEnabled());
  EXPECT_TRUE(m_frame->IsDone());

  CModalScript noQuestions([](wxDialog*) { return wxID_CANCEL; });
  ClickButton(m_frame, XRCID("ID_UPDATE_BUTTON"));
  // wxWidgets deletes a closed window later, from the event loop, so the loop has to run before
  // the reference can turn null.
  EXPECT_TRUE(RunEventLoopUntil([this] { return m_frame.get() == nullptr; }, 2000));
  EXPECT_TRUE(noQuestions.Seen().empty());
}

TEST_F(WindowTest, ClosingWhileIdleAsksNothing) {
  CModalScript noQuestions([](wxDialog*) { return wxID_CANCEL; });
  m_frame->Close();
  EXPECT_TRUE(RunEventLoopUntil([this] { return m_frame.get() == nullptr; }, 2000));
  EXPECT_TRUE(noQuestions.Seen().empty());
}

TEST(ShellClassTest, ClassesAreRegisteredUnderTheirOwnNames) {
  const struct {
    const char* name;
    const char* base;
    bool creatable;
  } cases[] = {
      {"CImageTransferFrame", "wxDialog", false},
      {"myXRCPanel", "wxPanel", true},
      {"CDlgMIDI", "wxDialog", true},
  };
  for (const auto& c : cases) {
    const wxClassInfo* info = wxClassInfo::FindClass(c.name);
    ASSERT_NE(info, nullptr) << c.name;
    EXPECT_EQ(wxString(info->GetBaseClassName1()), c.base) << c.name;
    // IsDynamic is true only for classes that wxWidgets can create from their name; the main
    // window is not one of them.
    EXPECT_EQ(info->IsDynamic(), c.creatable) << c.name;
  }
}

// An image that fails validation shadows the carried one for this test.
TEST(WindowImageTest, InvalidImageLeavesTheButtonDisabledAndOffersNoPortSelection) {
  unsigned char header[80];
  std::fill(std::begin(header), std::end(header), 0xFF);
  header[3] = 0;  // record 0 is an OS section whose other words are all 0xFFFFFFFF
  // Registered before the window is built, so that its start-up finds this image. The array is
  // declared first and therefore outlives the registration.
  Platform::CResourceRegistration shadow("BIN", 101, header, sizeof header);

  // Short delays let a wrongly offered port selection come up within the 300 ms pumped below,
  // where the script would record it.
  CImageTransferFrame::SetSelectionDelaysForTesting(20, 20);
  CModalScript noDialogs([](wxDialog*) { return wxID_CANCEL; });
  wxWeakRef<CImageTransferFrame> frame =
      new CImageTransferFrame(GetApplicationName(), wxDefaultPosition, wxDefaultSize);
  PumpEvents(300);

  EXPECT_EQ(Shown(Control<wxStaticText>(frame, "ID_STATIC_TEXT")), "ERROR: Resource QRX-file does note validate.");
  EXPECT_EQ(Control<wxStaticText>(frame, "ID_OS_STATIC_TEXT")->GetLabel(), "Unknown OS and build");
  EXPECT_FALSE(Control<wxButton>(frame, "ID_UPDATE_BUTTON")->IsEnabled());
  EXPECT_TRUE(noDialogs.Seen().empty());

  // The window must be gone before the registration and its array leave scope, hence the wait
  // after Destroy.
  frame->Destroy();
  RunEventLoopUntil([&] { return frame.get() == nullptr; }, 2000);
  // The delays are static and would carry over into later tests, so the normal ones are put back.
  CImageTransferFrame::SetSelectionDelaysForTesting(CImageTransferFrame::kFirstSelectionDelayMs,
                                                    CImageTransferFrame::kRetrySelectionDelayMs);
}

}  // namespace
