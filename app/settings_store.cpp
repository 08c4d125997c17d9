/*
 * Chooses at compile time where settings live: on Unix other than macOS in a file under the XDG
 * configuration directory, elsewhere in wxConfig's own default place.
 */
#include "app/settings_store.h"

#include <wx/filename.h>
#include <wx/utils.h>

#if defined(__UNIX__) && !defined(__APPLE__)
#include <wx/fileconf.h>
#define TRELM_SETTINGS_XDG 1
#endif

wxString GetSettingsFilePath(const wxString& vendor, const wxString& application) {
#ifdef TRELM_SETTINGS_XDG
  wxString base;
  // A relative XDG_CONFIG_HOME counts as unset, since it would make the file depend on the working
  // directory.
  if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxFileName(base).IsAbsolute())
    base = wxGetHomeDir() + "/.config";
  wxFileName file(base, application + ".conf");
  // The vendor becomes a folder: base /b, vendor V and application A give /b/V/A.conf.
  file.AppendDir(vendor);
  return file.GetFullPath();
#else
  (void)vendor;
  (void)application;
  return wxString();
#endif
}

wxConfigBase* CreateSettingsStore(const wxString& vendor, const wxString& application) {
#ifdef TRELM_SETTINGS_XDG
  const wxFileName file(GetSettingsFilePath(vendor, application));
  // Settings may hold device names only, but they are the user's own: keep them private.
  if (!file.DirExists())
    wxFileName::Mkdir(file.GetPath(), 0700, wxPATH_MKDIR_FULL);
  return new wxFileConfig(application, vendor, file.GetFullPath(), wxString(),
                          wxCONFIG_USE_LOCAL_FILE);
#else
  return new wxConfig(application, vendor);
#endif
}
