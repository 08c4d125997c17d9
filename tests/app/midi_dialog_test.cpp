// The "MIDI Interfaces" dialog driven as a user would through the toolkit's modal dialog hook:
// the dialog really opens, the validators run when it is shown and when OK is pressed, and
// the choice lands in the user's settings file.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "app/dlg_midi.h"
#include "app/midi_setup.h"
#include "platform/settings/settings_store.h"
#include "hesk/midi/dlg_midi_base.h"
#include "hesk/midi/list_box_validator.h"
#include "platform/midi/api/midi_options.h"
#include "platform/midi/virtual/virtual_midi.h"
#include "tests/app/gui_test_support.h"

namespace {

using Hesk::MIDI::CDlgMIDIBase;
using TrelmTest::ClickButton;
using TrelmTest::CModalScript;

const char* const kVendor = "Morvek";
const char* const kApp = "Trelm Drum OS Update";

// What one showing of the dialog does, in order, and what it saw.
struct SDialogRun {
  // Entries to choose before pressing OK (empty: leave the list as it opened).
  wxString chooseIn;
  wxString chooseOut;
  // Press OK once before choosing anything, to see it refused.
  bool okFirst = false;
  // How the dialog ends: wxID_OK, wxID_CANCEL (the button) or wxID_CLOSE (the close box).
  int end = wxID_OK;

  // Seen.
  wxString openedIn;  // selected entry when the dialog opened; empty: none
  wxString openedOut;
  bool stayedOpenAfterFirstOk = false;
  std::vector<wxString> inEntries;
  std::vector<wxString> outEntries;
  wxString reachLine;  // the line above the lists; empty: none
  bool lineAboveLists = false;
};

wxString Selected(wxListBox* list) {
  const int i = list->GetSelection();
  return i == wxNOT_FOUND ? wxString() : list->GetString(static_cast<unsigned int>(i));
}

std::vector<wxString> Entries(wxListBox* list) {
  std::vector<wxString> out;
  for (unsigned int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i));
  return out;
}

void Choose(wxListBox* list, const wxString& entry) {
  if (!entry.empty()) list->SetSelection(list->FindString(entry, true));
}

class MidiDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    Platform::Midi::SetSystemDevicesEnabled(false);
    m_devices.push_back(std::make_unique<Platform::Midi::CVirtualDevice>("Trelm Drum"));
    m_devices.push_back(std::make_unique<Platform::Midi::CVirtualDevice>("USB MIDI Interface"));
    m_file = GetSettingsFilePath(kVendor, kApp);
    wxRemoveFile(m_file);
    delete wxConfigBase::Set(CreateSettingsStore(kVendor, kApp));
  }
  void TearDown() override {
    delete wxConfigBase::Set(nullptr);
    m_devices.clear();
  }

  // Writes settings as an earlier run would have left them.
  void Saved(const wxString& in, const wxString& out) {
    wxConfigBase* config = wxConfigBase::Get();
    config->Write("/MIDI/In/Name", in);
    config->Write("/MIDI/Out/Name", out);
    config->Flush();
  }

  // One call of SelectPorts with the dialog driven by run. Returns whether a stream came back.
  bool Select(SDialogRun& run) {
    CModalScript script([&run](wxDialog* dialog) {
      dialog->CallAfter([dialog, &run] {
        auto* in = wxDynamicCast(dialog->FindWindow(CDlgMIDIBase::kIdInputList), wxListBox);
        auto* out = wxDynamicCast(dialog->FindWindow(CDlgMIDIBase::kIdOutputList), wxListBox);
        run.openedIn = Selected(in);
        run.openedOut = Selected(out);
        run.inEntries = Entries(in);
        run.outEntries = Entries(out);
        if (auto* line = wxDynamicCast(dialog->FindWindow(CDlgMIDIBase::kIdNoteLine), wxStaticText)) {
          run.reachLine = line->GetLabel();
          run.reachLine.Replace("\n", " ");  // wrapped to the dialog's width
          run.lineAboveLists = line->GetRect().GetBottom() < in->GetRect().GetTop() &&
                               line->GetRect().GetBottom() < out->GetRect().GetTop();
        }
        if (run.okFirst) {
          ClickButton(dialog, wxID_OK);
          run.stayedOpenAfterFirstOk = dialog->IsModal();
        }
        Choose(in, run.chooseIn);
        Choose(out, run.chooseOut);
        if (run.end == wxID_CLOSE)
          dialog->Close();
        else
          ClickButton(dialog, run.end);
        // Whatever happened, the test never leaves a dialog waiting for a user.
        if (dialog->IsModal()) dialog->EndModal(wxID_ABORT);
      });
      return wxID_NONE;
    });
    wxEvtHandler target;
    std::unique_ptr<Hesk::MIDI::CStream> stream = CMIDISetup::GetInstance().SelectPorts(&target, -1);
    EXPECT_EQ(script.Seen().size(), 1u);
    return stream != nullptr;
  }

  // The settings file as the next run reads it.
  std::unique_ptr<wxFileConfig> WrittenSettings() {
    wxConfigBase::Get()->Flush();
    if (!wxFileExists(m_file)) return nullptr;
    return std::make_unique<wxFileConfig>(kApp, kVendor, m_file, wxString(), wxCONFIG_USE_LOCAL_FILE);
  }

  std::vector<std::unique_ptr<Platform::Midi::CVirtualDevice>> m_devices;
  wxString m_file;
};

TEST_F(MidiDialogTest, ListsDisabledThenEveryDeviceInIndexOrder) {
  SDialogRun run;
  run.end = wxID_CANCEL;
  Select(run);
  const std::vector<wxString> expected = {"<Disabled>", "Trelm Drum", "USB MIDI Interface"};
  EXPECT_EQ(run.inEntries, expected);
  EXPECT_EQ(run.outEntries, expected);
  EXPECT_EQ(run.reachLine, "");
}

// No sequencer on this machine, and a JACK server name that nobody runs: the system's MIDI is
// out of reach, and the dialog says so above its lists.
TEST_F(MidiDialogTest, WithoutAnyMidiSystemTheDialogSaysWhyAboveItsLists) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
  m_devices.clear();
  const std::string server = "trelm-absent-" + std::to_string(getpid());
  setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  Platform::Midi::SetSystemDevicesEnabled(true);
  SDialogRun run;
  run.end = wxID_CANCEL;
  Select(run);
  Platform::Midi::SetSystemDevicesEnabled(false);
  unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(run.reachLine,
            "No MIDI devices can be reached: there is no ALSA sequencer (/dev/snd/seq does not exist) and no JACK "
            "server is running. Load the sequencer with 'sudo modprobe snd-seq', or start a JACK server.");
  EXPECT_TRUE(run.lineAboveLists);
  EXPECT_EQ(run.inEntries, std::vector<wxString>{"<Disabled>"});
  EXPECT_EQ(run.outEntries, std::vector<wxString>{"<Disabled>"});
}

// A port name as RtMidi-based programs list it, with the sequencer's numbers of that day, typed
// into the settings or left there by another version: preselected, and saved as listed today.
TEST_F(MidiDialogTest, ASequencerPortNameIsPreselectedAndSavedAsTheEntryReads) {
  Saved("Trelm Drum:Trelm Drum 128:0", "USB MIDI Interface:USB MIDI Interface 20:0");
  SDialogRun run;
  EXPECT_TRUE(Select(run));
  EXPECT_EQ(run.openedIn, "Trelm Drum");
  EXPECT_EQ(run.openedOut, "USB MIDI Interface");
  auto written = WrittenSettings();
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->Read("/MIDI/In/Name", "?"), "Trelm Drum");
  EXPECT_EQ(written->Read("/MIDI/Out/Name", "?"), "USB MIDI Interface");
}

TEST_F(MidiDialogTest, WithoutDevicesEachListHoldsOnlyDisabled) {
  m_devices.clear();
  SDialogRun run;
  run.end = wxID_CANCEL;
  Select(run);
  EXPECT_EQ(run.inEntries, std::vector<wxString>{"<Disabled>"});
  EXPECT_EQ(run.outEntries, std::vector<wxString>{"<Disabled>"});
}

TEST_F(MidiDialogTest, TwoDevicesOfOneNameAreBothListed) {
  m_devices.push_back(std::make_unique<Platform::Midi::CVirtualDevice>("Trelm Drum"));
  SDialogRun run;
  run.end = wxID_CANCEL;
  Select(run);
  const std::vector<wxString> expected = {"<Disabled>", "Trelm Drum", "USB MIDI Interface", "Trelm Drum"};
  EXPECT_EQ(run.inEntries, expected);
  EXPECT_EQ(run.outEntries, expected);
}

TEST_F(MidiDialogTest, ANameWithControlCharactersIsShownWrittenOutAndSavedAsItIs) {
  // A device that sets a terminal's title, clears the screen and reverses what follows it.
  const wxString hostile = wxString::FromUTF8(
      "\x1B]0;owned\x07"
      "Evil\x1B[2J\xE2\x80\xAE"
      "dim");
  const wxString shown = wxString::FromUTF8("\\x1B]0;owned\\x07Evil\\x1B[2J\\u202Edim");
  m_devices.push_back(std::make_unique<Platform::Midi::CVirtualDevice>(hostile.utf8_string()));
  SDialogRun run;
  run.chooseIn = shown;
  run.chooseOut = "Trelm Drum";
  EXPECT_TRUE(Select(run));
  const std::vector<wxString> expected = {"<Disabled>", "Trelm Drum", "USB MIDI Interface", shown};
  EXPECT_EQ(run.inEntries, expected);
  auto written = WrittenSettings();
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->Read("/MIDI/In/Name", "?"), hostile);

  // Saved so, it is the entry chosen when the dialog opens again.
  SDialogRun again;
  again.end = wxID_CANCEL;
  Select(again);
  EXPECT_EQ(again.openedIn, shown);
}

TEST_F(MidiDialogTest, FirstRunOpensWithoutSelectionAndOkWaitsForBothLists) {
  SDialogRun run;
  run.okFirst = true;
  run.chooseIn = "Trelm Drum";
  run.chooseOut = "USB MIDI Interface";
  EXPECT_TRUE(Select(run));
  EXPECT_EQ(run.openedIn, "");
  EXPECT_EQ(run.openedOut, "");
  EXPECT_TRUE(run.stayedOpenAfterFirstOk);

  auto written = WrittenSettings();
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->Read("/MIDI/In/Name", "?"), "Trelm Drum");
  EXPECT_EQ(written->ReadLong("/MIDI/In/BufferCnt", -1), 8);
  EXPECT_EQ(written->ReadLong("/MIDI/In/BufferSize", -1), 2048);
  EXPECT_EQ(written->Read("/MIDI/Out/Name", "?"), "USB MIDI Interface");
}

// Which lists open with a selection, for saved names present, absent or in another case. The
// toolkit stops at the first list whose name is not found, so an absent input name leaves the
// output list unselected too.
TEST_F(MidiDialogTest, SavedNamesPreselectTheirEntries) {
  const struct {
    const char* savedIn;
    const char* savedOut;
    const char* openedIn;
    const char* openedOut;
  } cases[] = {
      {"Trelm Drum", "USB MIDI Interface", "Trelm Drum", "USB MIDI Interface"},
      {"TRELM drum", "usb midi interface", "Trelm Drum", "USB MIDI Interface"},
      {"Gone Device", "Trelm Drum", "", ""},
      {"Trelm Drum", "Gone Device", "Trelm Drum", ""},
      {"<no name>", "<no name>", "", ""},
      {"<Disabled>", "<Disabled>", "<Disabled>", "<Disabled>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(wxString::Format("saved %s / %s", c.savedIn, c.savedOut).ToStdString());
    Saved(c.savedIn, c.savedOut);
    SDialogRun run;
    run.end = wxID_CANCEL;
    Select(run);
    EXPECT_EQ(run.openedIn, c.openedIn);
    EXPECT_EQ(run.openedOut, c.openedOut);
  }
}

TEST_F(MidiDialogTest, ANameInAnotherCaseIsSavedAsTheEntryReadsAfterOk) {
  Saved("trelm DRUM", "Trelm Drum");
  SDialogRun run;
  EXPECT_TRUE(Select(run));
  EXPECT_EQ(run.openedIn, "Trelm Drum");
  auto written = WrittenSettings();
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->Read("/MIDI/In/Name", "?"), "Trelm Drum");
}

TEST_F(MidiDialogTest, BothSidesDisabledGiveAStreamAndAreOfferedAgain) {
  SDialogRun run;
  run.chooseIn = "<Disabled>";
  run.chooseOut = "<Disabled>";
  EXPECT_TRUE(Select(run));
  auto written = WrittenSettings();
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->Read("/MIDI/In/Name", "?"), "<Disabled>");
  EXPECT_EQ(written->Read("/MIDI/Out/Name", "?"), "<Disabled>");

  SDialogRun again;
  again.end = wxID_CANCEL;
  Select(again);
  EXPECT_EQ(again.openedIn, "<Disabled>");
  EXPECT_EQ(again.openedOut, "<Disabled>");
}

TEST_F(MidiDialogTest, CancelAndTheCloseBoxReturnNoStreamAndWriteNothing) {
  for (int end : {wxID_CANCEL, wxID_CLOSE}) {
    SCOPED_TRACE(end == wxID_CANCEL ? "Cancel" : "close box");
    SDialogRun run;
    run.chooseIn = "Trelm Drum";
    run.chooseOut = "Trelm Drum";
    run.end = end;
    EXPECT_FALSE(Select(run));
    EXPECT_EQ(WrittenSettings(), nullptr);
  }
}

TEST_F(MidiDialogTest, KeptBufferSettingsAreWrittenBackUnchanged) {
  wxConfigBase::Get()->Write("/MIDI/In/BufferCnt", 3L);
  wxConfigBase::Get()->Write("/MIDI/In/BufferSize", 512L);
  SDialogRun run;
  run.chooseIn = "Trelm Drum";
  run.chooseOut = "Trelm Drum";
  EXPECT_TRUE(Select(run));
  auto written = WrittenSettings();
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->ReadLong("/MIDI/In/BufferCnt", -1), 3);
  EXPECT_EQ(written->ReadLong("/MIDI/In/BufferSize", -1), 512);
}

TEST(ListBoxValidatorTest, CloneIsBoundToTheSameNameAndNeedsAList) {
  wxString name = "Trelm Drum";
  Hesk::MIDI::CListBoxValidator validator(&name);
  std::unique_ptr<wxObject> clone(validator.Clone());
  auto* copy = dynamic_cast<Hesk::MIDI::CListBoxValidator*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetBoundName(), &name);
  EXPECT_TRUE(copy->Validate(nullptr));
  // Not attached to a list: both transfers fail and the name is left alone.
  EXPECT_FALSE(copy->TransferToWindow());
  EXPECT_FALSE(copy->TransferFromWindow());
  EXPECT_EQ(name, "Trelm Drum");
}

void CheckDialogAndTakeItsPicture(wxDialog* dialog) {
  EXPECT_EQ(dialog->GetTitle(), "MIDI Interfaces");
  EXPECT_EQ(dialog->GetId(), 10000);
  EXPECT_TRUE(dialog->IsKindOf(wxClassInfo::FindClass("CDlgMIDI")));
  EXPECT_TRUE(dialog->HasFlag(wxRESIZE_BORDER));
  EXPECT_TRUE(dialog->HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
  EXPECT_EQ(dialog->GetSize(), wxSize(400, 200));
  auto* in = wxDynamicCast(dialog->FindWindow(10001), wxListBox);
  auto* out = wxDynamicCast(dialog->FindWindow(10002), wxListBox);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(in->HasMultipleSelection());
  // The lists share the width equally; the input list is left of the output list.
  EXPECT_EQ(in->GetSize().x, out->GetSize().x);
  EXPECT_LT(in->GetPosition().x, out->GetPosition().x);
  auto* ok = wxDynamicCast(dialog->FindWindow(wxID_OK), wxButton);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetLabel(), "OK");
  EXPECT_EQ(dialog->GetDefaultItem(), ok);
  EXPECT_EQ(wxDynamicCast(dialog->FindWindow(wxID_CANCEL), wxButton)->GetLabel(), "Cancel");
  std::vector<wxString> labels;
  for (wxWindow* child : dialog->GetChildren())
    if (auto* text = wxDynamicCast(child, wxStaticText)) labels.push_back(text->GetLabel());
  EXPECT_EQ(labels, (std::vector<wxString>{"MIDI in", "MIDI out"}));

  in->SetSelection(1);
  out->SetSelection(1);
  const wxString picture = TrelmTest::OutputDir() + "/midi-dialog.png";
  EXPECT_TRUE(TrelmTest::SaveScreenshot(dialog, picture)) << picture;
}

TEST_F(MidiDialogTest, DialogHasItsTitleSizeControlsAndLayout) {
  CModalScript script([](wxDialog* dialog) {
    dialog->CallAfter([dialog] {
      CheckDialogAndTakeItsPicture(dialog);
      dialog->EndModal(wxID_CANCEL);
    });
    return wxID_NONE;
  });
  wxEvtHandler target;
  EXPECT_EQ(CMIDISetup::GetInstance().SelectPorts(&target, -1), nullptr);
  EXPECT_EQ(script.Seen().size(), 1u);
}

}  // namespace
