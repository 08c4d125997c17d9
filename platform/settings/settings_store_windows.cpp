#include "platform/settings/settings_store.h"

wxString GetSettingsFilePath(const wxString&, const wxString&) {
  return wxString();  // the registry, not a file
}

wxConfigBase* CreateSettingsStore(const wxString& vendor, const wxString& application) {
  // The toolkit's native per-user store: the registry under HKEY_CURRENT_USER.
  return new wxConfig(application, vendor);
}
