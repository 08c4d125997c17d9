#include "platform/pause/pause.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#endif

namespace Platform {

void PauseMs(unsigned long ms) {
#ifdef _WIN32
  // Sleep is not cut short by the C runtime's signals.
  ::Sleep(static_cast<DWORD>(ms));
#else
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes back what is left when a signal interrupts it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
#endif
}

}  // namespace Platform
