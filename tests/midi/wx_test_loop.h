#pragma once
// Driving the wx console event loop from a test: pending events (what streams post from their
// threads) and timers are handled while the test waits for a condition.

#include <functional>

namespace TestSupport {

// Runs the event loop until done() holds or timeoutMs passed; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// Runs the event loop for about ms milliseconds.
void PumpFor(int ms);

}  // namespace TestSupport
