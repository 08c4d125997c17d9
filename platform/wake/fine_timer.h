// While held, the system's timer ticks every millisecond instead of every 15.6 ms (Windows'
// default), so every timed wait and sleep of the process, a USB MIDI driver's and the
// toolkit's among them, ends within about a millisecond of its time rather than at the next
// coarse tick: over the ~1,100 round trips of an update, each would otherwise wait for it.
// Held only while an update runs, since a finer tick costs the system power. Nothing to do
// on other systems, whose timed waits are fine-grained already.
#pragma once

namespace Platform {

class CFineTimer {
public:
  CFineTimer() = default;
  ~CFineTimer() { Release(); }
  CFineTimer(const CFineTimer&) = delete;
  CFineTimer& operator=(const CFineTimer&) = delete;

  // Both idempotent; one thread at a time.
  void Hold();
  void Release();
  bool IsHeld() const { return m_held; }

private:
  bool m_held = false;
};

}  // namespace Platform
