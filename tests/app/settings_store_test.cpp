// Where the user's settings live and that what one run saves, the next run finds. The process
// gets a home folder of its own, so the user's real settings are never touched.

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include "platform/settings/settings_store.h"
#include "hesk/midi/midi_settings.h"

namespace {

// Filled by main once mkdtemp has chosen the name; the expected paths are built on it inside the
// tests.
wxString g_home;

const char* const kVendor = "Morvek";
const char* const kApp = "Trelm Drum OS Update";

class SettingsStoreTest : public ::testing::Test {
protected:
  void SetUp() override { unsetenv("XDG_CONFIG_HOME"); }
  void TearDown() override {
    // Set hands back the store installed before, which the caller then owns; deleting a null
    // result does nothing.
    delete wxConfigBase::Set(nullptr);
    unsetenv("XDG_CONFIG_HOME");
  }
};

TEST_F(SettingsStoreTest, FileFollowsTheXdgConfigFolder) {
  const struct {
    const char* xdg;  // nullptr: unset
    wxString expected;
  } cases[] = {
      {"/tmp/somewhere", "/tmp/somewhere/Morvek/Trelm Drum OS Update.conf"},
      {nullptr, g_home + "/.config/Morvek/Trelm Drum OS Update.conf"},
      {"", g_home + "/.config/Morvek/Trelm Drum OS Update.conf"},
      // The XDG rules say a relative path is to be ignored.
      {"relative/config", g_home + "/.config/Morvek/Trelm Drum OS Update.conf"},
  };
  for (const auto& c : cases) {
    // Empty and unset are separate cases, so an empty string is really set.
    if (c.xdg != nullptr)
      setenv("XDG_CONFIG_HOME", c.xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(GetSettingsFilePath(kVendor, kApp), c.expected)
        << "XDG_CONFIG_HOME=" << (c.xdg != nullptr ? c.xdg : "(unset)");
  }
}

TEST_F(SettingsStoreTest, MissingFoldersAreCreatedPrivateAndNoFileBeforeAWrite) {
  const wxString base = g_home + "/fresh/config";
  setenv("XDG_CONFIG_HOME", base.utf8_str(), 1);
  // Creating the store is enough to make both missing levels, fresh and config, as well as the
  // vendor folder.
  delete wxConfigBase::Set(CreateSettingsStore(kVendor, kApp));
  ASSERT_TRUE(wxDirExists(base + "/Morvek"));
  struct stat info {};
  ASSERT_EQ(stat((base + "/Morvek").utf8_str(), &info), 0);
  // The mask drops the file type bits of st_mode; 0700 leaves access to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Reading settings writes nothing.
  Hesk::MIDI::CMIDISettings settings;
  settings.Load();
  // Deleting a store writes out its pending changes, so the file is looked for only after this.
  delete wxConfigBase::Set(nullptr);
  EXPECT_FALSE(wxFileExists(GetSettingsFilePath(kVendor, kApp)));
}

TEST_F(SettingsStoreTest, WhatOneRunSavesTheNextRunLoads) {
  setenv("XDG_CONFIG_HOME", (g_home + "/roundtrip").utf8_str(), 1);

  delete wxConfigBase::Set(CreateSettingsStore(kVendor, kApp));
  Hesk::MIDI::CMIDISettings first;
  first.Load();
  EXPECT_EQ(first.inName, "<no name>");
  EXPECT_EQ(first.outName, "<no name>");
  first.inName = "Trelm Drum";
  first.outName = "USB MIDI Interface";
  first.Save();
  // The end of a run: deleting the store writes it out.
  delete wxConfigBase::Set(nullptr);
  ASSERT_TRUE(wxFileExists(GetSettingsFilePath(kVendor, kApp)));

  // A new store object has to read the file, so nothing can come from the first one's memory.
  delete wxConfigBase::Set(CreateSettingsStore(kVendor, kApp));
  Hesk::MIDI::CMIDISettings second;
  second.Load();
  EXPECT_EQ(second.inName, "Trelm Drum");
  EXPECT_EQ(second.outName, "USB MIDI Interface");
  // The test sets neither buffer value, so these are what Load and Save give when left alone.
  EXPECT_EQ(second.bufferCount, 8);
  EXPECT_EQ(second.bufferSize, 2048);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no folder and no toolkit.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  char folder[] = "/tmp/trelm-settings-test-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 2;
  // HOME has to change before the toolkit starts, and g_home must match it.
  setenv("HOME", folder, 1);
  g_home = folder;
  wxInitializer toolkit;
  if (!toolkit.IsOk()) return 2;
  // Without this, wxConfigBase::Get would create a default store whenever none is installed.
  wxConfigBase::DontCreateOnDemand();
  const int result = RUN_ALL_TESTS();
  wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
  return result;
}
