// The application icon group, carried in the executable as one PNG per size.
#pragma once

#include <wx/iconbndl.h>

// Returns the icons of the group "APPICON" (16 to 128 pixels) for
// wxTopLevelWindow::SetIcons. Sizes that are missing or do not decode are left
// out, so the bundle may be empty. Adds the PNG image handler if it is missing.
// GUI thread only.
wxIconBundle LoadAppIcons();
