// How the window reads, measured on the pixels the X server shows: the contrast of the status
// line and the OS line against the red panel under a light and a dark theme, the disabled
// Update button, and the logo and the window icon on a display scaled to 200 %.
//
// CTest runs this program once per look (GTK_THEME=Adwaita, GTK_THEME=Adwaita:dark, which is
// GTK's own Adwaita-dark, and GDK_SCALE=2), each run with its own test filter; the runs print
// what they measure and leave their pictures in TRELM_TEST_OUTPUT_DIR.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "app/image_transfer_frame.h"
#include "app/resources/layout_resources.h"
#include "tests/app/gui_test_support.h"

namespace {

using TrelmTest::PumpEvents;

// The common accessibility threshold for body text (WCAG 2, level AA).
constexpr double kReadableContrast = 4.5;

// Relative luminance of an sRGB colour (WCAG 2).
double Luminance(const wxColour& c) {
  const auto linear = [](unsigned char channel) {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
}

double ContrastRatio(const wxColour& a, const wxColour& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ContrastRatioTest, MatchesWorkedExamples) {
  const struct {
    const char* what;
    wxColour fore;
    wxColour back;
    double ratio;
  } cases[] = {
      {"black on white, the largest", *wxBLACK, *wxWHITE, 21.0},
      {"a colour on itself, the smallest", wxColour(0xb3, 0x15, 0x15), wxColour(0xb3, 0x15, 0x15), 1.0},
      {"the light theme's text on the panel", wxColour(0x2e, 0x34, 0x36), wxColour(0xb3, 0x15, 0x15), 1.8},
      {"white on the panel", *wxWHITE, wxColour(0xb3, 0x15, 0x15), 6.9},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ContrastRatio(c.fore, c.back), c.ratio, 0.05) << c.what;
    EXPECT_DOUBLE_EQ(ContrastRatio(c.fore, c.back), ContrastRatio(c.back, c.fore)) << c.what;
  }
}

// The colours of an area of a picture: the most frequent one is the background; the ink is
// the colour that stands out most from it among those that cover a few pixels at least.
// Antialiased edges blend ink and background; the strokes' cores carry the ink itself, and a
// lone stray pixel cannot pose as text.
struct SColours {
  wxColour background;
  wxColour ink;
  int inkPixels = 0;
};

constexpr int kMinInkPixels = 8;

SColours ColoursIn(const wxImage& picture, const wxRect& area) {
  std::map<unsigned long, int> counts;
  const wxRect inside = area.Intersect(wxRect(picture.GetSize()));
  for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
    for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
      ++counts[wxColour(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y)).GetRGB()];
  SColours colours;
  int most = 0;
  for (const auto& [rgb, n] : counts)
    if (n > most) {
      most = n;
      colours.background.SetRGB(static_cast<wxUint32>(rgb));
    }
  colours.ink = colours.background;
  double best = 1.0;
  for (const auto& [rgb, n] : counts) {
    wxColour colour;
    colour.SetRGB(static_cast<wxUint32>(rgb));
    const double ratio = ContrastRatio(colour, colours.background);
    if (n >= kMinInkPixels && ratio > best) {
      best = ratio;
      colours.ink = colour;
      colours.inkPixels = n;
    }
  }
  return colours;
}

wxString Hex(const wxColour& c) { return c.GetAsString(wxC2S_HTML_SYNTAX); }

// The theme this run was started with, as GTK_THEME names it; "default" without one.
wxString ThemeName() {
  wxString theme;
  if (!wxGetEnv("GTK_THEME", &theme) || theme.empty()) return "default";
  return theme;
}

// The theme as part of a file name: "Adwaita:dark" becomes "Adwaita-dark".
wxString ThemeTag() {
  wxString tag = ThemeName();
  tag.Replace(":", "-");
  return tag;
}

class WindowLookTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_frame = TrelmTest::NewQuietWindow();
    m_frame->Show();
    PumpEvents(300);
  }
  void TearDown() override { TrelmTest::CloseQuietWindow(m_frame.get()); }

  template <typename T>
  T* Control(const char* name) {
    return wxDynamicCast(m_frame->FindWindow(XRCID(name)), T);
  }

  // What the screen shows of the window, in the screen's pixels; kept as <name>.png. On a
  // busy machine a repaint may still be under way: the picture counts once two in a row agree.
  wxImage Capture(const wxString& name) {
    const wxString path = TrelmTest::OutputDir() + "/" + name + ".png";
    wxImage previous;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (!TrelmTest::SaveScreenshot(m_frame, path)) return wxImage();
      const wxImage picture(path, wxBITMAP_TYPE_PNG);
      if (picture.IsOk() && previous.IsOk() && picture.GetSize() == previous.GetSize() &&
          std::memcmp(picture.GetData(), previous.GetData(), 3 * picture.GetWidth() * picture.GetHeight()) == 0)
        return picture;
      previous = picture;
    }
    return previous;
  }

  // Where a control lies in a capture of the whole window.
  wxRect AreaOf(wxWindow* control) {
    const double scale = m_frame->GetContentScaleFactor();
    const wxPoint at = control->GetScreenPosition() - m_frame->GetScreenPosition();
    const wxSize size = control->GetSize();
    return wxRect(wxRound(at.x * scale), wxRound(at.y * scale), wxRound(size.x * scale), wxRound(size.y * scale));
  }

  wxWeakRef<CImageTransferFrame> m_frame;
};

// --- Contrast, run once per theme -----------------------------------------------------------

TEST(WindowContrastTheme, RunsUnderTheThemeItWasGiven) {
  const wxString theme = ThemeName();
  if (theme == "default") GTEST_SKIP() << "started without GTK_THEME";
  // GTK names a theme's dark variant "<theme>:dark".
  const bool dark = theme.Lower().EndsWith(":dark");
  // Without this the light and the dark run could silently measure the same thing.
  EXPECT_EQ(wxSystemSettings::GetAppearance().IsDark(), dark) << theme;
}

using WindowContrastTest = WindowLookTest;

TEST_F(WindowContrastTest, StatusAndOSLinesReadOnThePanelInEveryState) {
  const struct {
    const char* state;
    const char* error;  // shown with ShowError; none: as the window starts
  } states[] = {
      {"first-status", nullptr},
      {"error", "ERROR: Timeout: No reply from synth"},
  };
  const wxColour panel(0xb3, 0x15, 0x15);
  for (const auto& s : states) {
    SCOPED_TRACE(s.state);
    if (s.error != nullptr) m_frame->ShowError(s.error);
    const wxImage picture = Capture(wxString::Format("window-look-%s-%s", ThemeTag(), s.state));
    ASSERT_TRUE(picture.IsOk());

    for (const char* line : {"ID_STATIC_TEXT", "ID_OS_STATIC_TEXT"}) {
      auto* text = Control<wxStaticText>(line);
      ASSERT_NE(text, nullptr) << line;
      const SColours colours = ColoursIn(picture, AreaOf(text));
      const double ratio = ContrastRatio(colours.ink, colours.background);
      std::printf("contrast theme=%s state=%s line=%s text=%s panel=%s ratio=%.2f:1\n",
                  static_cast<const char*>(ThemeName().utf8_str()), s.state, line,
                  static_cast<const char*>(Hex(colours.ink).utf8_str()),
                  static_cast<const char*>(Hex(colours.background).utf8_str()), ratio);
      EXPECT_EQ(colours.background, panel) << line;
      EXPECT_GT(colours.inkPixels, 0) << line << ": no text found";
      EXPECT_GE(ratio, kReadableContrast) << line << ": " << Hex(colours.ink) << " on " << Hex(colours.background);
    }
  }
}

TEST_F(WindowContrastTest, TheDisabledUpdateButtonReadsFainterThanTheEnabledOne) {
  auto* button = Control<wxButton>("ID_UPDATE_BUTTON");
  ASSERT_NE(button, nullptr);
  ASSERT_FALSE(button->IsEnabled());
  double ratio[2] = {0, 0};
  for (bool enabled : {false, true}) {
    m_frame->EnableUpdate(enabled);
    PumpEvents(200);
    const wxImage picture =
        Capture(wxString::Format("window-look-%s-button-%s", ThemeTag(), enabled ? "enabled" : "disabled"));
    ASSERT_TRUE(picture.IsOk());
    // The label, inside the button's frame.
    wxRect label = AreaOf(button);
    label.Deflate(wxRound(4 * m_frame->GetContentScaleFactor()));
    const SColours colours = ColoursIn(picture, label);
    ratio[enabled] = ContrastRatio(colours.ink, colours.background);
    std::printf("button theme=%s %s label=%s face=%s ratio=%.2f:1\n", static_cast<const char*>(ThemeName().utf8_str()),
                enabled ? "enabled" : "disabled", static_cast<const char*>(Hex(colours.ink).utf8_str()),
                static_cast<const char*>(Hex(colours.background).utf8_str()), ratio[enabled]);
  }
  // The theme greys the label out: "Update" plainly reads as not available.
  EXPECT_LT(ratio[false] * 1.5, ratio[true]);
}

// --- A display scaled to 200 %, run with GDK_SCALE=2 ----------------------------------------

class WindowScaleTest : public WindowLookTest {
protected:
  void SetUp() override {
    wxString scale;
    if (!wxGetEnv("GDK_SCALE", &scale) || scale != "2") GTEST_SKIP() << "needs GDK_SCALE=2";
    WindowLookTest::SetUp();
    ASSERT_EQ(m_frame->GetContentScaleFactor(), 2.0);
  }
};

wxImage ReadImage(const wxString& url) {
  wxFileSystem fs;
  std::unique_ptr<wxFSFile> file(fs.OpenFile(url));
  if (!file) return wxImage();
  return wxImage(*file->GetStream(), wxBITMAP_TYPE_PNG);
}

int DifferingPixels(const wxImage& a, const wxImage& b) {
  int differing = 0;
  for (int y = 0; y < a.GetHeight(); ++y)
    for (int x = 0; x < a.GetWidth(); ++x)
      differing += a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                   a.GetBlue(x, y) != b.GetBlue(x, y);
  return differing;
}

TEST_F(WindowScaleTest, TheLogoOnScreenIsTheBitmapDrawnAtTwiceTheSize) {
  auto* logo = Control<wxStaticBitmap>("ID_LOGO");
  ASSERT_NE(logo, nullptr);
  // The layout is unchanged: the logo takes 243 x 51 of the window's logical pixels.
  EXPECT_EQ(logo->GetSize(), wxSize(243, 51));

  const wxImage picture = Capture("window-look-scale2");
  ASSERT_TRUE(picture.IsOk());
  const wxImage shown = picture.GetSubImage(AreaOf(logo));
  const wxImage sharp = ReadImage(wxString("memory:") + AppResources::kLogo2xMemoryName);
  const wxImage plain = ReadImage(wxString("memory:") + AppResources::kLogoMemoryName);
  ASSERT_TRUE(sharp.IsOk());
  ASSERT_TRUE(plain.IsOk());
  ASSERT_EQ(shown.GetSize(), sharp.GetSize());

  const int differing = DifferingPixels(shown, sharp);
  // What the screen would show without the 2x bitmap: the 1x logo enlarged. Its blocky or
  // blurred edges differ from the sharp drawing in thousands of pixels.
  const wxImage enlarged = plain.Scale(486, 102, wxIMAGE_QUALITY_NEAREST);
  const int blurred = DifferingPixels(enlarged, sharp);
  std::printf(
      "logo at scale 2: %d of %d pixels differ from the 2x bitmap (the 1x logo "
      "enlarged: %d)\n",
      differing, shown.GetWidth() * shown.GetHeight(), blurred);
  ASSERT_GT(blurred, 1000);
  EXPECT_EQ(differing, 0);
}

TEST_F(WindowScaleTest, TheDesktopIsOfferedTheIconAtTwiceEachSize) {
  // What the window manager reads: the sizes in the window's _NET_WM_ICON property.
  const wxString command = wxString::Format("xprop -len 4000000 -name '%s' _NET_WM_ICON 2>&1", m_frame->GetTitle());
  std::set<int> sizes;
  if (FILE* xprop = popen(command.utf8_str(), "r")) {
    // Each image starts with "Icon (W x H):"; the first shares its line with the name.
    char line[4096];
    while (std::fgets(line, sizeof line, xprop) != nullptr) {
      const char* icon = std::strstr(line, "Icon (");
      int width = 0, height = 0;
      if (icon != nullptr && std::sscanf(icon, "Icon (%d x %d)", &width, &height) == 2 && width == height)
        sizes.insert(width);
    }
    pclose(xprop);
  }
  std::string offered;
  for (int size : sizes) offered += std::to_string(size) + " ";
  std::printf("window icon sizes offered: %s\n", offered.c_str());
  // Each of the desktop's sizes, and its double for this display.
  EXPECT_EQ(sizes, (std::set<int>{16, 24, 32, 48, 64, 96, 128, 256})) << offered;
}

}  // namespace
