#include "hesk/port/timeout_handler.h"

#include <atomic>

namespace Hesk::Port {
namespace {

std::atomic<int> g_testDuration{0};

}  // namespace

bool CTimeoutHandler::StartTimeout(int milliseconds) {
  if (IsRunning()) Stop();
  if (milliseconds <= 0) return false;
  const int testDuration = g_testDuration.load();
  return Start(testDuration > 0 ? testDuration : milliseconds, wxTIMER_ONE_SHOT);
}

void CTimeoutHandler::StopTimeout() {
  if (IsRunning()) Stop();
}

// The toolkit has stopped the one-shot timer before it calls this.
void CTimeoutHandler::Notify() { OnTimeout(); }

void CTimeoutHandler::SetTestDuration(int milliseconds) { g_testDuration.store(milliseconds > 0 ? milliseconds : 0); }

}  // namespace Hesk::Port
