/*
 * Starts GoogleTest, then wx, then an event loop, and runs the tests while that loop is active.
 */
#include "tests/engine/support/test_app.h"

#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

CTestApp& CTestApp::Get() { return *dynamic_cast<CTestApp*>(wxAppConsole::GetInstance()); }

int RunUpdateTests(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Set before wxInitializer, which then starts wx with this object. wx deletes it at cleanup.
  wxApp::SetInstance(new CTestApp);
  wxInitializer init(argc, argv);
  if (!init.IsOk()) {
    return 2;
  }
  wxConsoleEventLoop loop;
  wxEventLoopActivator active(&loop);
  return RUN_ALL_TESTS();
}
