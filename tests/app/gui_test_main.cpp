// main() of the application's GUI tests: starts the toolkit (under Xvfb), gives the process a
// settings store of its own (private_settings.h), runs the tests and removes it again.
// Listing the tests (CTest's discovery) needs no display and starts no toolkit.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>

#include "tests/app/gui_test_support.h"
#include "tests/app/test_main.h"

namespace {

// Stands in for the application object; the window is the engine's listener itself.
class CGuiTestApp : public wxApp {};

}  // namespace

int main(int argc, char** argv) {
  return TrelmTest::RunWithPrivateSettings(argc, argv, [&] {
    wxApp::SetInstance(new CGuiTestApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    // Messages go to the test output, never into message boxes that would wait for a click.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    wxTheApp->SetVendorName("Morvek");
    wxTheApp->SetAppName("Trelm Drum OS Update");
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    delete wxConfigBase::Set(nullptr);
    wxConfigBase::DontCreateOnDemand();
    wxEntryCleanup();
    return result;
  });
}
