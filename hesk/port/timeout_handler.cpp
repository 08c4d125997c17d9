#include "hesk/port/timeout_handler.h"

#include <atomic>

namespace Hesk::Port {
namespace {

std::atomic<int> g_testDuration{0};
std::atomic<bool> g_refuseTimers{false};

}  // namespace

bool CTimeoutHandler::StartTimeout(int milliseconds) {
  m_armed = false;
  if (milliseconds <= 0 || g_refuseTimers.load()) return false;
  const int testDuration = g_testDuration.load();
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(testDuration > 0 ? testDuration : milliseconds);
  // A running system timer that fires no later than the deadline re-arms itself for the rest.
  if (!IsRunning() || m_timerDue > deadline) {
    if (!StartSystemTimer(deadline)) return false;
  }
  m_deadline = deadline;
  m_armed = true;
  return true;
}

void CTimeoutHandler::StopTimeout() { m_armed = false; }

bool CTimeoutHandler::StartSystemTimer(Clock::time_point due) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
  if (IsRunning()) Stop();
  if (!Start(static_cast<int>(left > 0 ? left : 1), wxTIMER_ONE_SHOT)) return false;
  m_timerDue = due;
  return true;
}

// The toolkit has stopped the one-shot timer before it calls this.
void CTimeoutHandler::Notify() {
  if (!m_armed) return;
  // Fired for an earlier deadline than the one now armed: wait for the rest. Should the system
  // timer refuse, the timeout expires now rather than never.
  if (Clock::now() < m_deadline && StartSystemTimer(m_deadline)) return;
  m_armed = false;
  OnTimeout();
}

void CTimeoutHandler::RefuseTimersForTest(bool refuse) { g_refuseTimers.store(refuse); }

void CTimeoutHandler::SetTestDuration(int milliseconds) { g_testDuration.store(milliseconds > 0 ? milliseconds : 0); }

}  // namespace Hesk::Port
