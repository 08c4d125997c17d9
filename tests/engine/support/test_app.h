#pragma once
// The application object of the update tests: a console application (no display) that counts
// verified updates, and the main that runs GoogleTest inside an active console event loop so
// that timers and posted events work.

#include <vector>

#include <wx/app.h>

#include "engine/update_listener.h"

class CTestApp : public wxAppConsole, public IUpdateListener {
public:
  // Called on the GUI thread by the engines the tests hand this listener to.
  void VersionsRead() override { ++m_versionsRead; }
  void RunEnded(const SRunOutcome& outcome) override {
    m_outcomes.push_back(outcome);
    if (outcome.kind == EOutcome::kVerified) ++m_succeeded;
  }

  int GetSucceeded() const { return m_succeeded; }
  int GetVersionsRead() const { return m_versionsRead; }
  const std::vector<SRunOutcome>& GetOutcomes() const { return m_outcomes; }
  void ResetSucceeded() {
    m_succeeded = 0;
    m_versionsRead = 0;
    m_outcomes.clear();
  }

  static CTestApp& Get();

private:
  int m_succeeded = 0;
  int m_versionsRead = 0;
  std::vector<SRunOutcome> m_outcomes;
};

// Initialises wx with a CTestApp, activates a console event loop and runs every test.
int RunUpdateTests(int argc, char** argv);
