#pragma once
// Implemented by each front end (the window, the terminal) and handed to the engine: how the
// version reading and an update end, as values. The window shows the texts through IProgress
// as before; a front end decides what to do from the outcome's kind alone.
//
// Called on the GUI thread from the engine's reply, timeout or start handling; it must not
// destroy the engine.

#include "transfer/run_outcome.h"

class IUpdateListener {
public:
  // The instrument's OS and boot versions have been read (the engine is idle again).
  virtual void VersionsRead() = 0;
  // The run has ended: verified, or stopped for the outcome's reason. Once per run; replies
  // that arrive after the end may still change the status text, never the outcome.
  virtual void RunEnded(const SRunOutcome& outcome) = 0;

protected:
  ~IUpdateListener() = default;
};
