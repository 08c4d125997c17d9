#pragma once
// Where the user's settings (the MIDI port choice) live.
//
// On Linux and the other freedesktop systems the store is the file
//   $XDG_CONFIG_HOME/<vendor>/<application>.conf
// ("~/.config/Morvek/Trelm Drum OS Update.conf" by default), the folder created when missing.
// An XDG_CONFIG_HOME that is unset, empty or relative is ignored, as the XDG base directory rules
// say. On Windows the store is the toolkit's per-user configuration object (the registry key
// HKEY_CURRENT_USER\Software\<vendor>\<application>).
//
// GUI thread only, like every user of the toolkit's configuration object.

#include <wx/config.h>
#include <wx/string.h>

// The settings file for the vendor and application names; empty where the native store is used.
wxString GetSettingsFilePath(const wxString& vendor, const wxString& application);

// A new configuration object for the vendor and application names, owned by the caller (who
// normally hands it to wxConfigBase::Set). Creates the settings folder when it is missing.
wxConfigBase* CreateSettingsStore(const wxString& vendor, const wxString& application);
