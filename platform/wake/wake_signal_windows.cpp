#include "platform/wake/wake_signal.h"

#include <windows.h>
#include <winternl.h>

// Sleeps for a relative time in 100 ns units when negative; without the timer tick's rounding
// of Sleep's milliseconds (exported by ntdll on every Windows version).
extern "C" NTSTATUS NTAPI NtDelayExecution(BOOLEAN alertable, PLARGE_INTEGER interval);

namespace Platform {
namespace {

// A timed wait on the condition may end this much after its time; closer to the due time the
// thread sleeps in short slices instead.
constexpr auto kTickSlack = std::chrono::milliseconds(2);
constexpr auto kSlice = std::chrono::microseconds(250);

void SleepPrecisely(std::chrono::nanoseconds duration) {
  LARGE_INTEGER interval;
  interval.QuadPart = -static_cast<LONGLONG>(duration.count() / 100);
  if (interval.QuadPart == 0) interval.QuadPart = -1;
  NtDelayExecution(FALSE, &interval);
}

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "the header keeps each in one pointer");

PSRWLOCK Lock(void*& storage) { return reinterpret_cast<PSRWLOCK>(&storage); }
PCONDITION_VARIABLE Condition(void*& storage) { return reinterpret_cast<PCONDITION_VARIABLE>(&storage); }

}  // namespace

CWakeSignal::CWakeSignal() = default;  // SRWLOCK_INIT and CONDITION_VARIABLE_INIT are all zero

CWakeSignal::~CWakeSignal() = default;  // neither holds a system object

void CWakeSignal::Notify() {
  AcquireSRWLockExclusive(Lock(m_lock));
  m_notified = true;
  ReleaseSRWLockExclusive(Lock(m_lock));
  WakeConditionVariable(Condition(m_condition));
}

void CWakeSignal::Wait() {
  AcquireSRWLockExclusive(Lock(m_lock));
  while (!m_notified) SleepConditionVariableSRW(Condition(m_condition), Lock(m_lock), INFINITE, 0);
  m_notified = false;
  ReleaseSRWLockExclusive(Lock(m_lock));
}

bool CWakeSignal::WaitUntil(Clock::time_point due) {
  AcquireSRWLockExclusive(Lock(m_lock));
  for (;;) {
    if (m_notified) break;
    const auto left = due - Clock::now();
    if (left <= Clock::duration::zero()) {
      ReleaseSRWLockExclusive(Lock(m_lock));
      return false;
    }
    if (left >= kTickSlack + std::chrono::milliseconds(1)) {
      const auto coarse = std::chrono::duration_cast<std::chrono::milliseconds>(left - kTickSlack);
      SleepConditionVariableSRW(Condition(m_condition), Lock(m_lock), static_cast<DWORD>(coarse.count()), 0);
      continue;
    }
    // Not under the lock: a wake-up given meanwhile is found after the slice.
    ReleaseSRWLockExclusive(Lock(m_lock));
    SleepPrecisely(left < kSlice ? std::chrono::nanoseconds(left) : std::chrono::nanoseconds(kSlice));
    AcquireSRWLockExclusive(Lock(m_lock));
  }
  m_notified = false;
  ReleaseSRWLockExclusive(Lock(m_lock));
  return true;
}

}  // namespace Platform
