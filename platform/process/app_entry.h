#pragma once
// The entry of a toolkit application, as the toolkit's own wxIMPLEMENT_APP and
// wxIMPLEMENT_APP_CONSOLE write it for this system, with the exit status handed to
// Platform::Process::End (process_end.h says why).

#include <wx/app.h>

#include "platform/process/process_end.h"

#ifdef _WIN32
#define TRELM_IMPLEMENT_APP(appname)                                                             \
  extern "C" int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, wxCmdLineArgType, int show) { \
    wxDISABLE_DEBUG_SUPPORT();                                                                   \
    return Platform::Process::End(wxEntry(instance, previous, nullptr, show));                   \
  }                                                                                              \
  wxIMPLEMENT_APP_NO_MAIN(appname)
// The toolkit reads the command line itself (in Unicode), as its own console entry does here.
#define TRELM_IMPLEMENT_APP_CONSOLE(appname)                \
  int main(int, char**) {                                   \
    wxDISABLE_DEBUG_SUPPORT();                              \
    return Platform::Process::End(wxEntry());               \
  }                                                         \
  wxIMPLEMENT_APP_NO_MAIN(appname)
#else
#define TRELM_IMPLEMENT_APP(appname) wxIMPLEMENT_APP(appname)
#define TRELM_IMPLEMENT_APP_CONSOLE(appname) wxIMPLEMENT_APP_CONSOLE(appname)
#endif
