/*
 * Keeps a wake-up as a mutex-guarded flag that a successful wait consumes.
 */
#include "platform/wake/wake_signal.h"

namespace Platform {

CWakeSignal::CWakeSignal() = default;
CWakeSignal::~CWakeSignal() = default;

void CWakeSignal::Notify() {
  {
    // Without the mutex, a wake-up could slip in between a waiter's check and its sleep and be
    // lost.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_notified = true;
  }
  m_cv.notify_one();
}

void CWakeSignal::Wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cv.wait(lock, [this] { return m_notified; });
  m_notified = false;
}

bool CWakeSignal::WaitUntil(Clock::time_point due) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The flag is checked before the time, so a pending wake-up returns true even when due has
  // passed.
  if (!m_cv.wait_until(lock, due, [this] { return m_notified; })) return false;
  m_notified = false;
  return true;
}

}  // namespace Platform
