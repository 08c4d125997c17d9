/*
 * Derives the settings path from the environment and opens a file-backed configuration there,
 * creating the folder first.
 */
#include "platform/settings/settings_store.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

wxString GetSettingsFilePath(const wxString& vendor, const wxString& application) {
  wxString base;
  if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxFileName(base).IsAbsolute())
    base = wxGetHomeDir() + "/.config";
  // The base is taken as a directory: "/home/u/.config" with vendor "V" and application "A" gives
  // "/home/u/.config/V/A.conf".
  wxFileName file(base, application + ".conf");
  file.AppendDir(vendor);
  return file.GetFullPath();
}

wxConfigBase* CreateSettingsStore(const wxString& vendor, const wxString& application) {
  const wxFileName file(GetSettingsFilePath(vendor, application));
  // Settings may hold device names only, but they are the user's own: keep them private.
  if (!file.DirExists()) wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL);
  // The full path keeps wxFileConfig from choosing its own location.
  return new wxFileConfig(application, vendor, file.GetFullPath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
}
