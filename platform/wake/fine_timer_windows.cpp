#include <windows.h>
// After windows.h:
#include <mmsystem.h>

#include "platform/wake/fine_timer.h"

namespace Platform {

void CFineTimer::Hold() {
  // A system that refuses keeps its coarser tick; the update goes on, only slower.
  if (!m_held) m_held = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void CFineTimer::Release() {
  if (m_held) timeEndPeriod(1);
  m_held = false;
}

}  // namespace Platform
