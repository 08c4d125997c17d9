// Wakes one waiting thread from any other, and lets that thread wait for the wake-up or for a
// point in time, whichever comes first. A wake-up given while nobody waits is kept for the next
// wait (one, however many were given), so a waiter that checks its work and then waits misses
// none.
//
// The point in time is kept to a fraction of a millisecond on every system: on Windows a timed
// wait ends on the system's timer tick (15.6 ms by default, and about 1 ms late even at the
// finest tick or under Wine), so the last moments before the due time pass in short precise
// sleeps that check for a wake-up between them, never in a loop that spins.
//
// On Windows the signal is a slim lock with a condition variable, not a kernel event: waking a
// thread then takes no system object, which Wine serves through its server process, a round
// trip that costs about ten times a direct wake-up on a busy machine, three times per data block.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Platform {

class CWakeSignal {
public:
  using Clock = std::chrono::steady_clock;

  CWakeSignal();
  ~CWakeSignal();
  CWakeSignal(const CWakeSignal&) = delete;
  CWakeSignal& operator=(const CWakeSignal&) = delete;

  // Any thread.
  void Notify();
  // The waiting thread (one at a time). True when woken, false when `due` came first.
  void Wait();
  bool WaitUntil(Clock::time_point due);

private:
#ifdef _WIN32
  // An SRWLOCK and a CONDITION_VARIABLE, each one pointer wide and all zero when unused.
  void* m_lock = nullptr;
  void* m_condition = nullptr;
  bool m_notified = false;
#else
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_notified = false;
#endif
};

}  // namespace Platform
