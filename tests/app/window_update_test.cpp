// A whole run of the tool in one process, as a user would do it: the real application object
// and event loop, the virtual Trelm Drum attached to a virtual MIDI device, logind played by
// python3-dbusmock (with-mock-logind.sh; on Windows the thread's execution state), and a script in the toolkit's modal
// dialog hook and a polling timer in place of the user's hands.
//
// Each case starts the toolkit once, so CTest runs each in a process of its own.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "app/image_transfer_app.h"
#include "app/image_transfer_frame.h"
#include "platform/settings/settings_store.h"
#include "engine/update_engine.h"
#include "hesk/midi/dlg_midi_base.h"
#include "platform/midi/api/midi_options.h"
#include "platform/midi/virtual/virtual_midi.h"
#include "sim/sim_virtual.h"
#include "tests/app/gui_test_support.h"
#include "tests/app/logind_mock_client.h"
#include "tests/app/native_message_watch.h"
#include "tests/app/test_main.h"
#include "tests/support/update_road.h"

namespace {

using TrelmTest::ClickButton;
using TrelmTest::CModalScript;

constexpr int kRetryDelayMs = 300;
constexpr long kWatchdogMs = 150000;

enum class EScenario {
  kNoThenDone,  // the quit question answered No, the update completes, "Done" ends the tool
  kYes,         // the quit question answered Yes: the tool ends in the middle of the update
};

// What the run showed, looked at after the toolkit has ended.
struct SRunRecord {
  std::vector<CModalScript::SSeen> dialogs;
  std::vector<long> selectionTimes;  // ms since start, one per "MIDI Interfaces" dialog
  bool buttonEnabledBeforeUpdate = false;
  std::set<int> gaugeValues;
  std::vector<TrelmTest::SInhibitor> locksDuringUpdate;
  bool lockReleasedAfterSuccess = false;
  bool windowKeptAfterNo = false;
  bool engineBusyAfterNo = false;
  wxString buttonLabelAtEnd;
  bool doneFocused = false;
  bool doneClicked = false;
  bool exitRan = false;
  bool watchdogFired = false;
  std::vector<std::string> failures;
};

template <typename T>
T* Control(wxWindow* window, const char* name) {
  return wxDynamicCast(window->FindWindow(XRCID(name)), T);
}

class CScriptedApp : public CImageTransferApp {
public:
  CScriptedApp(EScenario scenario, SRunRecord& record) : m_scenario(scenario), m_record(record) {}

  bool OnInit() override {
    Platform::Midi::SetSystemDevicesEnabled(false);
    m_other = std::make_unique<Platform::Midi::CVirtualDevice>("Other Port");
    // A few milliseconds per request stretch the transfer to seconds, so that the script can
    // look at the window and ask to quit while it runs.
    Sim::CSimConfig instrument;
    instrument.processingDelayUs = 3000;
    instrument.eraseTimeMs = 5;
    m_sim = std::make_unique<Sim::CSimVirtual>("Trelm Drum", instrument);
    CImageTransferFrame::SetSelectionDelaysForTesting(CImageTransferFrame::kFirstSelectionDelayMs, kRetryDelayMs);
    m_hook = std::make_unique<CModalScript>([this](wxDialog* dialog) { return OnDialog(dialog); });
    m_poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
    m_poll.Start(20);
    return CImageTransferApp::OnInit();
  }

  int OnExit() override {
    m_poll.Stop();
    m_record.dialogs = m_hook->Seen();
    m_hook.reset();
    m_sim.reset();
    m_other.reset();
    m_record.exitRan = true;
    return CImageTransferApp::OnExit();
  }

private:
  int OnDialog(wxDialog* dialog) {
    if (wxDynamicCast(dialog, wxMessageDialog) != nullptr) return m_scenario == EScenario::kYes ? wxID_YES : wxID_NO;
    if (dialog->GetTitle() != "MIDI Interfaces") {
      m_record.failures.push_back("unexpected dialog " + dialog->GetTitle().ToStdString());
      return wxID_CANCEL;
    }
    m_record.selectionTimes.push_back(m_clock.Time());
    const bool first = m_record.selectionTimes.size() == 1;
    dialog->CallAfter([dialog, first] {
      // The first offer is turned down; the window must offer it again.
      if (first) {
        ClickButton(dialog, wxID_CANCEL);
      } else {
        for (int id : {Hesk::MIDI::CDlgMIDIBase::kIdInputList, Hesk::MIDI::CDlgMIDIBase::kIdOutputList}) {
          auto* list = wxDynamicCast(dialog->FindWindow(id), wxListBox);
          list->SetSelection(list->FindString("Trelm Drum", true));
        }
        ClickButton(dialog, wxID_OK);
      }
      TrelmTest::EndIfStillOpen(dialog);
    });
    return wxID_NONE;
  }

  std::vector<TrelmTest::SInhibitor> Locks() {
    std::vector<TrelmTest::SInhibitor> locks;
    std::string error;
    if (!TrelmTest::ListInhibitors(locks, error)) m_record.failures.push_back("mock logind: " + error);
    return locks;
  }

  void Poll() {
    // Taking a picture pumps events, and with them this timer: one poll at a time.
    if (m_polling) return;
    m_polling = true;
    PollOnce();
    m_polling = false;
  }

  void PollOnce() {
    CImageTransferFrame* frame = GetFrame();
    if (frame == nullptr) return;
    if (m_clock.Time() > kWatchdogMs) {
      m_record.watchdogFired = true;
      m_poll.Stop();
      frame->Destroy();
      return;
    }
    auto* button = Control<wxButton>(frame, "ID_UPDATE_BUTTON");
    auto* gauge = Control<wxGauge>(frame, "ID_PROGRESS_BAR");
    if (m_step >= 1 && m_step <= 2) m_record.gaugeValues.insert(gauge->GetValue());

    switch (m_step) {
      case 0:  // the versions are read: press "Update"
        if (!button->IsEnabled()) return;
        m_record.buttonEnabledBeforeUpdate = true;
        if (!Locks().empty()) m_record.failures.push_back("a sleep lock was held before the update");
        ClickButton(frame, XRCID("ID_UPDATE_BUTTON"));
        m_record.locksDuringUpdate = Locks();
        m_step = 1;
        return;
      case 1:  // well into the transfer: take a picture, then try to quit
        if (gauge->GetValue() < 40) return;
        if (!TrelmTest::SaveScreenshot(frame, TrelmTest::OutputDir() + "/window-updating.png"))
          m_record.failures.push_back("no picture of the window during the update");
        m_step = 2;
        frame->Close();  // the question comes; the hook answers
        if (GetFrame() != nullptr && !wxPendingDelete.Member(GetFrame())) {
          m_record.windowKeptAfterNo = true;
          m_record.engineBusyAfterNo = GetFrame()->GetEngine()->IsBusy();
        }
        return;
      case 2:  // the update ends: "Done"
        if (!frame->IsDone()) return;
        m_record.buttonLabelAtEnd = button->GetLabel();
        m_record.doneFocused = wxWindow::FindFocus() == button;
        m_step = 3;
        m_releaseClock.Start();
        return;
      case 3:  // the mock drops the lock a moment after the descriptor is closed
        if (!Locks().empty() && m_releaseClock.Time() < 3000) return;
        m_record.lockReleasedAfterSuccess = Locks().empty();
        if (!TrelmTest::SaveScreenshot(frame, TrelmTest::OutputDir() + "/window-done.png"))
          m_record.failures.push_back("no picture of the window at the end");
        m_record.doneClicked = true;
        m_step = 4;
        ClickButton(frame, XRCID("ID_UPDATE_BUTTON"));
        return;
      default: return;
    }
  }

  EScenario m_scenario;
  SRunRecord& m_record;
  std::unique_ptr<Platform::Midi::CVirtualDevice> m_other;
  std::unique_ptr<Sim::CSimVirtual> m_sim;
  std::unique_ptr<CModalScript> m_hook;
  wxTimer m_poll;
  wxStopWatch m_clock;
  wxStopWatch m_releaseClock;
  int m_step = 0;
  bool m_polling = false;
};

// Runs the tool with these arguments; its standard error (the --verbose lines) comes back.
std::string RunTool(EScenario scenario, SRunRecord& record) {
  char logName[] = "/tmp/trelm-update-run-XXXXXX";
  const int logFd = mkstemp(logName);
  std::fflush(stderr);
  const int savedStderr = dup(2);
  dup2(logFd, 2);

  TrelmTest::CNativeMessageWatch messageBoxes;
  wxApp::SetInstance(new CScriptedApp(scenario, record));
  char program[] = "trelm-os-update";
  char verbose[] = "--verbose";
  char unknown[] = "--no-such-option";
  char* args[] = {program, verbose, unknown, nullptr};
  int count = 3;
  wxEntry(count, args);

  std::fflush(stderr);
  dup2(savedStderr, 2);
  close(savedStderr);
  close(logFd);
  std::ifstream file(logName);
  std::stringstream text;
  text << file.rdbuf();
  std::remove(logName);
  // Shown with the test's output, for whoever reads a failure.
  std::fputs(text.str().c_str(), stderr);
  return text.str();
}

// The status texts in the order the window showed them, a repeated text once. Text lines of
// --verbose are "<who>: <text>"; state changes and the window's other events have keywords.
std::vector<std::string> StatusTexts(const std::string& log) {
  std::vector<std::string> texts;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::string text;
    for (const char* who : {"CUpdateEngine: ", "CITProtocol: ", "CImageTransferFrame: "}) {
      const size_t at = line.find(who);
      if (at != std::string::npos) text = line.substr(at + std::string(who).size());
    }
    if (text.empty()) continue;
    bool event = false;
    for (const char* keyword : {"state ", "OS text: ", "button: ", "ports: "})
      event = event || text.rfind(keyword, 0) == 0;
    if (!event && (texts.empty() || texts.back() != text)) texts.push_back(text);
  }
  return texts;
}

bool g_toolkitUsed = false;

class UpdateRunTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (g_toolkitUsed) GTEST_SKIP() << "the toolkit starts once per process; run each case on its own";
    g_toolkitUsed = true;
  }
};

TEST_F(UpdateRunTest, WholeUpdateRunsThroughTheWindowAndDoneEndsTheTool) {
  SRunRecord record;
  const std::string log = RunTool(EScenario::kNoThenDone, record);

  EXPECT_TRUE(record.failures.empty()) << record.failures.front();
  EXPECT_FALSE(record.watchdogFired);
  EXPECT_TRUE(record.exitRan);

  // An unknown option is reported and the tool runs anyway.
  EXPECT_NE(log.find("no-such-option"), std::string::npos);

  // The selection was turned down once and came back after the retry delay.
  ASSERT_EQ(record.selectionTimes.size(), 2u);
  EXPECT_GE(record.selectionTimes[1] - record.selectionTimes[0], kRetryDelayMs);

  EXPECT_TRUE(record.buttonEnabledBeforeUpdate);
  std::vector<std::string> expected = {"Please select the Trelm Drum MIDI-ports.",
                                       "Your current OS is v1.07, build 170."};
  expected.insert(expected.end(), kVerifiedUpdateTexts.begin(), kVerifiedUpdateTexts.end());
  EXPECT_EQ(StatusTexts(log), expected);
  // --verbose also traces the engine's state changes, among them the verified end.
  EXPECT_NE(log.find("CUpdateEngine: state 14 -> 0"), std::string::npos);

  // The gauge moved through the transfer.
  size_t between = 0;
  for (int v : record.gaugeValues) between += (v > 0 && v < 100) ? 1 : 0;
  EXPECT_GE(between, 3u);

  // Quitting was asked once, answered No, and the update went on.
  ASSERT_EQ(record.dialogs.size(), 3u);
  EXPECT_EQ(record.dialogs[2].title, "Trelm Update Tool");
  EXPECT_EQ(record.dialogs[2].message, "Update is in progress. Are you sure you want to quit?");
  EXPECT_TRUE(record.windowKeptAfterNo);
  EXPECT_TRUE(record.engineBusyAfterNo);

  // Sleep was held off from "Update" until the verified end.
  ASSERT_EQ(record.locksDuringUpdate.size(), 1u);
  if (!record.locksDuringUpdate[0].who.empty()) {  // Windows keeps no name
    EXPECT_EQ(record.locksDuringUpdate[0].who, "Trelm Drum OS Update");
  }
  EXPECT_TRUE(record.lockReleasedAfterSuccess);

  EXPECT_EQ(record.buttonLabelAtEnd, "Done");
  EXPECT_TRUE(record.doneFocused) << "Space or Enter presses Done";
  EXPECT_TRUE(record.doneClicked);

  // The choice was written to the user's settings when the tool ended (a file on Linux, the
  // registry on Windows), where the next run's store finds it.
  const wxString settings = GetSettingsFilePath("Morvek", "Trelm Drum OS Update");
  if (!settings.empty()) {
    ASSERT_TRUE(wxFileExists(settings)) << settings;
  }
  std::unique_ptr<wxConfigBase> saved(CreateSettingsStore("Morvek", "Trelm Drum OS Update"));
  EXPECT_EQ(saved->Read("/MIDI/In/Name", "?"), "Trelm Drum");
  EXPECT_EQ(saved->Read("/MIDI/Out/Name", "?"), "Trelm Drum");
}

TEST_F(UpdateRunTest, QuittingDuringTheUpdateWithYesEndsTheTool) {
  SRunRecord record;
  const std::string log = RunTool(EScenario::kYes, record);

  EXPECT_TRUE(record.failures.empty()) << record.failures.front();
  EXPECT_FALSE(record.watchdogFired);
  EXPECT_TRUE(record.exitRan);
  ASSERT_EQ(record.dialogs.size(), 3u);
  EXPECT_EQ(record.dialogs[2].message, "Update is in progress. Are you sure you want to quit?");
  EXPECT_FALSE(record.windowKeptAfterNo);
  EXPECT_FALSE(record.doneClicked);
  const std::vector<std::string> texts = StatusTexts(log);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Sending update...");
}

}  // namespace

int main(int argc, char** argv) {
  return TrelmTest::RunWithPrivateSettings(argc, argv, [] { return RUN_ALL_TESTS(); });
}
