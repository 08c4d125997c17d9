#include "platform/wake/wake_signal.h"

#include <windows.h>
#include <winternl.h>

// Sleeps for a relative time in 100 ns units when negative; without the timer tick's rounding
// of Sleep's milliseconds (exported by ntdll on every Windows version).
extern "C" NTSTATUS NTAPI NtDelayExecution(BOOLEAN alertable, PLARGE_INTEGER interval);

namespace Platform {
namespace {

// A timed wait on the event may end this much after its time; closer to the due time the
// thread sleeps in short slices instead.
constexpr auto kTickSlack = std::chrono::milliseconds(2);
constexpr auto kSlice = std::chrono::microseconds(250);

void SleepPrecisely(std::chrono::nanoseconds duration) {
  LARGE_INTEGER interval;
  interval.QuadPart = -static_cast<LONGLONG>(duration.count() / 100);
  if (interval.QuadPart == 0) interval.QuadPart = -1;
  NtDelayExecution(FALSE, &interval);
}

}  // namespace

CWakeSignal::CWakeSignal() : m_event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CWakeSignal::~CWakeSignal() {
  if (m_event) CloseHandle(m_event);
}

void CWakeSignal::Notify() { SetEvent(m_event); }

void CWakeSignal::Wait() { WaitForSingleObject(m_event, INFINITE); }

bool CWakeSignal::WaitUntil(Clock::time_point due) {
  for (;;) {
    const auto left = due - Clock::now();
    if (left <= Clock::duration::zero()) return WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0;
    if (left >= kTickSlack + std::chrono::milliseconds(1)) {
      const auto coarse = std::chrono::duration_cast<std::chrono::milliseconds>(left - kTickSlack);
      if (WaitForSingleObject(m_event, static_cast<DWORD>(coarse.count())) == WAIT_OBJECT_0) return true;
      continue;
    }
    if (WaitForSingleObject(m_event, 0) == WAIT_OBJECT_0) return true;
    SleepPrecisely(left < kSlice ? std::chrono::nanoseconds(left) : std::chrono::nanoseconds(kSlice));
  }
}

}  // namespace Platform
