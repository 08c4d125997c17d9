#pragma once
// The names under which the tool shows itself and keeps the user's settings.

#include <wx/string.h>

#include "engine/update_engine.h"

// The one product name constant lives with the engine, whose texts use it too.
inline constexpr const char* kProductName = CUpdateEngine::kProductName;
inline constexpr const char* kVendorName = "Morvek";
inline constexpr const char* kAppNameFormat = "%s OS Update";

// "Trelm Drum OS Update": the application name and the window title.
inline wxString GetApplicationName() { return wxString::Format(kAppNameFormat, kProductName); }
