#include "platform/console/console.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#define TRELM_ISATTY(fd) _isatty(fd)
#define TRELM_FILENO(f) _fileno(f)
#else
#include <unistd.h>
#define TRELM_ISATTY(fd) isatty(fd)
#define TRELM_FILENO(f) fileno(f)
#endif

namespace Platform::Console {

namespace {

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler needs a lock-free count");

extern "C" void OnInterrupt(int) {
  g_interrupts.fetch_add(1);
  // Some systems reset the handler after each signal; the second Ctrl-C must be counted too.
  std::signal(SIGINT, OnInterrupt);
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return stream != nullptr && TRELM_ISATTY(TRELM_FILENO(stream)) != 0; }

int TerminalWidth() {
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr) {
    const long value = std::strtol(columns, nullptr, 10);
    if (value >= 20 && value <= 1000)
      return static_cast<int>(value);
  }
  return 80;
}

void CatchInterrupts() { std::signal(SIGINT, OnInterrupt); }

void DefaultInterrupts() { std::signal(SIGINT, SIG_DFL); }

int TakeInterrupts() { return g_interrupts.exchange(0); }

}  // namespace Platform::Console
