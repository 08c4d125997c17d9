/*
 * Only records whether the timer is held; no system call is made.
 */
#include "platform/wake/fine_timer.h"

namespace Platform {

void CFineTimer::Hold() { m_held = true; }

void CFineTimer::Release() { m_held = false; }

}  // namespace Platform
