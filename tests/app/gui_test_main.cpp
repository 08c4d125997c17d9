// main() of the application's GUI tests: starts the toolkit (under Xvfb), gives the process a
// settings folder of its own through XDG_CONFIG_HOME, runs the tests and removes the folder.
// Listing the tests (CTest's discovery) needs no display and starts no toolkit.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/weakref.h>

#include "app/image_transfer_frame.h"
#include "engine/update_listener.h"
#include "tests/app/gui_test_support.h"

namespace {

// Stands in for the application object: the engine finds the update listener through it.
class CGuiTestApp : public wxApp, public IUpdateListener {
public:
  void UpdateSucceeded() override {
    if (CImageTransferFrame* frame = m_frame.get())
      frame->UpdateSucceeded();
  }
  wxWeakRef<CImageTransferFrame> m_frame;
};

}  // namespace

namespace TrelmTest {
void SetUpdateListenerFrame(CImageTransferFrame* frame) {
  static_cast<CGuiTestApp*>(wxTheApp)->m_frame = frame;
}
}  // namespace TrelmTest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests))
    return RUN_ALL_TESTS();

  char folder[] = "/tmp/trelm-app-test-XXXXXX";
  if (mkdtemp(folder) == nullptr)
    return 2;
  setenv("XDG_CONFIG_HOME", folder, 1);

  wxApp::SetInstance(new CGuiTestApp());
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
    return 2;
  // Messages go to the test output, never into message boxes that would wait for a click.
  delete wxLog::SetActiveTarget(new wxLogStderr());
  wxTheApp->SetVendorName("Morvek");
  wxTheApp->SetAppName("Trelm Drum OS Update");
  const int result = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  delete wxConfigBase::Set(nullptr);
  wxConfigBase::DontCreateOnDemand();
  wxEntryCleanup();

  wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
  return result;
}
