#pragma once
// The application object of the update tests: a console application (no display) that counts
// verified updates, and the main that runs GoogleTest inside an active console event loop so
// that timers and posted events work.

#include <wx/app.h>

#include "engine/update_listener.h"

class CTestApp : public wxAppConsole, public IUpdateListener {
public:
  // Called on the GUI thread by the engine after a verified update.
  void UpdateSucceeded() override { ++m_succeeded; }

  int GetSucceeded() const { return m_succeeded; }
  void ResetSucceeded() { m_succeeded = 0; }

  static CTestApp& Get();

private:
  int m_succeeded = 0;
};

// Initialises wx with a CTestApp, activates a console event loop and runs every test.
int RunUpdateTests(int argc, char** argv);
