// Loading "ID_PANEL" from the registered layout: its controls, their texts,
// and the sizer items with their flags and borders. Needs a display (Xvfb).
#include "app/resources/app_icons.h"
#include "app/resources/layout_resources.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <string>
#include <vector>

#include "tests/resources/log_collector.h"

// The layout names this class as its panel's subclass; the application defines
// its own, this test one of the same name.
class myXRCPanel : public wxPanel {
  // Enters the class in wx's run-time class table. The resource loader knows the subclass by name
  // alone and creates it from there, which also requires a default constructor.
  wxDECLARE_DYNAMIC_CLASS(myXRCPanel);
};
wxIMPLEMENT_DYNAMIC_CLASS(myXRCPanel, wxPanel);

namespace {

// Gives each test a newly loaded panel in a frame that is not shown, and fails the test if wx
// logged a warning or an error on the way.
class LayoutPanel : public testing::Test {
protected:
  // The order matters: the log target comes first so that messages from loading are caught, and
  // the handlers and the layout must be registered before LoadPanel can build anything.
  void SetUp() override {
    m_previous = wxLog::SetActiveTarget(&m_log);
    // What the main window does before the registration.
    wxXmlResource::Get()->InitAllHandlers();
    // The image handlers are shared by the whole process and SetUp runs for each test, so the
    // handler is added when missing and not again. wxImage takes ownership of it.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    InitLayoutResources();
    m_frame = new wxFrame(nullptr, wxID_ANY, "test");
    // Null if the panel cannot be loaded; the tests check for that themselves.
    m_panel = wxXmlResource::Get()->LoadPanel(m_frame, "ID_PANEL");
  }
  void TearDown() override {
    // The panel is a child of the frame and goes with it, so neither is deleted here.
    m_frame->Destroy();
    // Pending messages must arrive while m_log is still the active target. It is a member of the
    // fixture, so wx must not keep pointing at it afterwards.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(m_previous);
    // The streamed part runs only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(m_log.messages.empty()) << m_log.messages.front();
  }

  // XRCID turns the layout's name into the numeric window id. The result is null when the panel
  // did not load, no such control exists or it is of another class.
  template <class T>
  T* Find(const char* name) {
    return m_panel != nullptr ? wxDynamicCast(m_panel->FindWindow(XRCID(name)), T) : nullptr;
  }
  // The panel's two texts and its button; false when any of them is missing.
  bool FindTextsAndButton() {
    m_os = Find<wxStaticText>("ID_OS_STATIC_TEXT");
    m_status = Find<wxStaticText>("ID_STATIC_TEXT");
    m_button = Find<wxButton>("ID_UPDATE_BUTTON");
    return m_os != nullptr && m_status != nullptr && m_button != nullptr;
  }

  CLogCollector m_log;
  wxLog* m_previous = nullptr;
  wxFrame* m_frame = nullptr;
  // Owned by m_frame.
  wxPanel* m_panel = nullptr;
  // This pointer and the two below stay null until FindTextsAndButton is called, and belong to the
  // panel.
  wxStaticText* m_os = nullptr;
  wxStaticText* m_status = nullptr;
  wxButton* m_button = nullptr;
};

TEST_F(LayoutPanel, IsAMyXRCPanelOfItsColourAndSize) {
  ASSERT_NE(m_panel, nullptr);
  // A plain wxPanel here would mean that the layout's subclass had not been applied.
  EXPECT_STREQ(m_panel->GetClassInfo()->GetClassName(), L"myXRCPanel");
  EXPECT_EQ(m_panel->GetBackgroundColour(), wxColour(0xb3, 0x15, 0x15));
  EXPECT_EQ(m_panel->GetSize(), wxSize(400, 300));
}

// Children are listed in the order they were created, so this fixes their order as well as their
// number. The spacer is no window and does not appear.
TEST_F(LayoutPanel, HoldsExactlyTheFiveNamedControls) {
  ASSERT_NE(m_panel, nullptr);
  std::vector<std::string> names;
  for (wxWindow* child : m_panel->GetChildren()) names.push_back(child->GetName().ToStdString());
  EXPECT_EQ(names, (std::vector<std::string>{"ID_LOGO", "ID_OS_STATIC_TEXT", "ID_STATIC_TEXT", "ID_UPDATE_BUTTON",
                                             "ID_PROGRESS_BAR"}));
}

TEST_F(LayoutPanel, TheTextsReadAsBeforeTheWindowChangesThem) {
  ASSERT_TRUE(FindTextsAndButton());
  EXPECT_EQ(m_os->GetLabel(), "Unknown OS and build");
  EXPECT_EQ(m_status->GetLabel(), "Please connect your Trelm Drum to the MIDI ports.");
  EXPECT_EQ(m_button->GetLabel(), "Update");
}

TEST_F(LayoutPanel, ControlsCarryTheirStylesAndSizes) {
  ASSERT_TRUE(FindTextsAndButton());
  // With this style a longer label does not resize the control.
  EXPECT_TRUE(m_os->HasFlag(wxST_NO_AUTORESIZE));
  EXPECT_TRUE(m_os->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
  EXPECT_TRUE(m_button->HasFlag(wxBU_EXACTFIT));
  // The height is left open, since the layout's fixed part is the width.
  EXPECT_EQ(m_status->GetMinSize().GetWidth(), 265);
}

TEST_F(LayoutPanel, TheGaugeCountsPercentFromZero) {
  auto* gauge = Find<wxGauge>("ID_PROGRESS_BAR");
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->GetRange(), 100);
  EXPECT_EQ(gauge->GetValue(), 0);
  EXPECT_TRUE(gauge->HasFlag(wxGA_SMOOTH));
  EXPECT_EQ(gauge->GetMinSize(), wxSize(340, 12));
  EXPECT_EQ(gauge->GetBackgroundColour(), wxColour(0xb3, 0x15, 0x15));
  EXPECT_EQ(gauge->GetForegroundColour(), wxColour(0, 0, 0));
  // The top of the range must itself be accepted, for a finished transfer.
  gauge->SetValue(100);
  EXPECT_EQ(gauge->GetValue(), 100);
}

TEST_F(LayoutPanel, TheLogoShowsTheEmbeddedBitmap) {
  auto* logo = Find<wxStaticBitmap>("ID_LOGO");
  ASSERT_NE(logo, nullptr);
  const wxBitmap bitmap = logo->GetBitmap();
  ASSERT_TRUE(bitmap.IsOk());
  // The plain logo's size; the doubled one measures 486 by 102.
  EXPECT_EQ(bitmap.GetSize(), wxSize(243, 51));
}

TEST_F(LayoutPanel, TheTextsAreWhiteOnTheRedPanelAndTheButtonKeepsTheThemeColours) {
  const wxColour white(0xff, 0xff, 0xff);
  for (const char* name : {"ID_OS_STATIC_TEXT", "ID_STATIC_TEXT"}) {
    auto* text = Find<wxStaticText>(name);
    ASSERT_NE(text, nullptr) << name;
    EXPECT_EQ(text->GetForegroundColour(), white) << name;
  }
  // Buttons inherit no colours: the theme draws "Update", and its disabled look.
  auto* button = Find<wxButton>("ID_UPDATE_BUTTON");
  ASSERT_NE(button, nullptr);
  // These report whether a colour was set on the control, not which colour it is drawn in.
  EXPECT_FALSE(button->UseForegroundColour());
  EXPECT_FALSE(button->UseBackgroundColour());
}

// One expected item of the panel's sizer. The text serves only to name the item in a failure
// message.
struct SItem {
  const char* what;
  int flags;
  int border;
};

// Top to bottom; wxADJUST_MINSIZE is 0 in wxWidgets 3, so it leaves no trace.
const SItem kPanelItems[] = {
    {"logo row", wxALIGN_CENTER_HORIZONTAL | wxTOP | wxBOTTOM, 5},
    {"OS text", wxGROW | wxALL, 0},
    {"spacer", wxALIGN_CENTER_HORIZONTAL, 5},
    {"status row", wxALIGN_CENTER_HORIZONTAL, 5},
    {"gauge", wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 5},
};

TEST_F(LayoutPanel, TheSizerItemsHaveTheirFlagsAndBorders) {
  ASSERT_NE(m_panel, nullptr);
  wxBoxSizer* sizer = wxDynamicCast(m_panel->GetSizer(), wxBoxSizer);
  ASSERT_NE(sizer, nullptr);
  EXPECT_EQ(sizer->GetOrientation(), wxVERTICAL);
  // Must stop the test on a mismatch, because the loop uses the table's index on the sizer.
  ASSERT_EQ(sizer->GetItemCount(), std::size(kPanelItems));
  for (std::size_t i = 0; i < std::size(kPanelItems); ++i) {
    const wxSizerItem* item = sizer->GetItem(i);
    EXPECT_EQ(item->GetFlag(), kPanelItems[i].flags) << kPanelItems[i].what;
    // A border takes up space only on the sides named in the flags. The spacer and the status row
    // name none, so their 5 is stored without effect.
    EXPECT_EQ(item->GetBorder(), kPanelItems[i].border) << kPanelItems[i].what;
  }
  EXPECT_TRUE(sizer->GetItem(std::size_t(2))->IsSpacer());
  EXPECT_EQ(sizer->GetItem(std::size_t(2))->GetSpacer(), wxSize(5, 5));
  EXPECT_EQ(sizer->GetItem(std::size_t(4))->GetWindow()->GetName(), "ID_PROGRESS_BAR");
}

// Looks inside the two nested rows, items 0 and 3 of the table above.
TEST_F(LayoutPanel, TheRowsHoldTheLogoAndTheStatusWithTheButton) {
  ASSERT_NE(m_panel, nullptr);
  wxSizer* top = m_panel->GetSizer();
  ASSERT_NE(top, nullptr);

  // The index is cast because a bare 0 could also mean a null window or sizer pointer, which other
  // overloads of GetItem take.
  wxBoxSizer* logoRow = wxDynamicCast(top->GetItem(std::size_t(0))->GetSizer(), wxBoxSizer);
  ASSERT_NE(logoRow, nullptr);
  EXPECT_EQ(logoRow->GetOrientation(), wxHORIZONTAL);
  ASSERT_EQ(logoRow->GetItemCount(), 1u);
  EXPECT_EQ(logoRow->GetItem(std::size_t(0))->GetFlag(), wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxTOP);
  EXPECT_EQ(logoRow->GetItem(std::size_t(0))->GetBorder(), 5);
  EXPECT_EQ(logoRow->GetItem(std::size_t(0))->GetWindow()->GetName(), "ID_LOGO");

  wxBoxSizer* statusRow = wxDynamicCast(top->GetItem(std::size_t(3))->GetSizer(), wxBoxSizer);
  ASSERT_NE(statusRow, nullptr);
  EXPECT_EQ(statusRow->GetOrientation(), wxHORIZONTAL);
  // Checked before items 0 and 1 are fetched, since a missing item would come back as null.
  ASSERT_EQ(statusRow->GetItemCount(), 2u);
  EXPECT_EQ(statusRow->GetItem(std::size_t(0))->GetFlag(), wxALIGN_BOTTOM | wxALL);
  EXPECT_EQ(statusRow->GetItem(std::size_t(0))->GetBorder(), 5);
  EXPECT_EQ(statusRow->GetItem(std::size_t(0))->GetWindow()->GetName(), "ID_STATIC_TEXT");
  EXPECT_EQ(statusRow->GetItem(std::size_t(1))->GetFlag(), wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM);
  EXPECT_EQ(statusRow->GetItem(std::size_t(1))->GetBorder(), 3);
  EXPECT_EQ(statusRow->GetItem(std::size_t(1))->GetWindow()->GetName(), "ID_UPDATE_BUTTON");
}

TEST(AppIcons, TheBundleHoldsEverySizeOfTheIconGroup) {
  const wxIconBundle icons = LoadAppIcons();
  ASSERT_EQ(icons.GetIconCount(), 8u);
  for (int size : {16, 24, 32, 48, 64, 96, 128, 256}) {
    // Without a fallback a missing size gives an invalid icon, where the default could hand out
    // another size.
    const wxIcon icon = icons.GetIcon(wxSize(size, size), wxIconBundle::FALLBACK_NONE);
    ASSERT_TRUE(icon.IsOk()) << size;
    EXPECT_EQ(icon.GetWidth(), size);
    EXPECT_EQ(icon.GetHeight(), size);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first: it removes googletest's own flags from argv before wx parses the rest, and it
  // sets the list flag tested below.
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests (the build does it to register them) needs no display.
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  // wx must find this application object when it starts, and deletes it during cleanup.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    fprintf(stderr, "wxWidgets could not start: is there a display?\n");
    return 1;
  }
  // The result is kept so that wx can be shut down before returning.
  const int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  return result;
}
