// Windows: the system is kept awake through the calling thread's execution state.
#include "platform/sleep/sleep_inhibitor.h"

#include <windows.h>

namespace Platform {

namespace {
constexpr int kHeldWithoutDescriptor = 0;
}  // namespace

CSleepInhibitor::CSleepInhibitor(std::chrono::milliseconds timeout) : m_Timeout(timeout) {}

CSleepInhibitor::~CSleepInhibitor() = default;  // the state ends with the thread

bool CSleepInhibitor::Acquire(const std::string&, const std::string&) {
  if (IsHeld()) return true;
  // 0x80000001: the system must not sleep while this thread holds the state. The call returns
  // the state before it, or NULL when it failed.
  if (SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0) return false;
  m_Fd = kHeldWithoutDescriptor;
  return true;
}

bool CSleepInhibitor::Release() {
  // 0x80000000: the requirement is cleared.
  const bool cleared = SetThreadExecutionState(ES_CONTINUOUS) != 0;
  m_Fd = -1;
  return cleared;
}

}  // namespace Platform
