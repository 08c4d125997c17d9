#pragma once
// Runs the active console event loop from a test: expired timers fire, posted events are
// handled, and the fake port's queued replies are delivered, one at a time.

#include <functional>

class CFakePort;

// Pumps until done() holds or maxMs have passed; returns done().
bool RunUntil(const std::function<bool()>& done, int maxMs, CFakePort* port = nullptr);
// Pumps for ms milliseconds.
void RunFor(int ms, CFakePort* port = nullptr);
