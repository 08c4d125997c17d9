#include "platform/console/console.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define TRELM_ISATTY(fd) _isatty(fd)
#define TRELM_FILENO(f) _fileno(f)
#else
#include <sys/ioctl.h>
#include <unistd.h>
#define TRELM_ISATTY(fd) isatty(fd)
#define TRELM_FILENO(f) fileno(f)
#endif

namespace Platform::Console {

namespace {

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler needs a lock-free count");

std::atomic<int> g_terminates{0};

extern "C" void OnInterrupt(int) {
  g_interrupts.fetch_add(1);
  // Some systems reset the handler after each signal; the second Ctrl-C must be counted too.
  std::signal(SIGINT, OnInterrupt);
}

extern "C" void OnTerminate(int) {
  g_terminates.fetch_add(1);
  std::signal(SIGTERM, OnTerminate);
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return stream != nullptr && TRELM_ISATTY(TRELM_FILENO(stream)) != 0; }

namespace {

// The width the terminal on standard output reports; 0 when it reports none.
int ReportedWidth() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info))
    return info.srWindow.Right - info.srWindow.Left + 1;
  return 0;
#else
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) return size.ws_col;
  return 0;
#endif
}

}  // namespace

#ifdef _WIN32
namespace {

UINT g_codePage = 0;

void RestoreOutput() {
  if (g_codePage != 0) SetConsoleOutputCP(g_codePage);
}

}  // namespace

void PrepareOutput() {
  static bool prepared = false;  // once: a second call would take UTF-8 as the code page to give back
  if (prepared) return;
  prepared = true;
  const UINT codePage = GetConsoleOutputCP();
  if (codePage != 0 && codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) g_codePage = codePage;
  std::atexit(RestoreOutput);
}
#else
void PrepareOutput() {}  // terminals here take UTF-8
#endif

int TerminalWidth() {
  const int reported = ReportedWidth();
  if (reported >= 20 && reported <= 1000) return reported;
  const char* columns = std::getenv("COLUMNS");
  if (columns != nullptr) {
    const long value = std::strtol(columns, nullptr, 10);
    if (value >= 20 && value <= 1000) return static_cast<int>(value);
  }
  return 80;
}

void CatchInterrupts() { std::signal(SIGINT, OnInterrupt); }

void DefaultInterrupts() { std::signal(SIGINT, SIG_DFL); }

int TakeInterrupts() { return g_interrupts.exchange(0); }

void IgnoreClosedOutput() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void IgnoreHangup() {
#ifdef SIGHUP
  std::signal(SIGHUP, SIG_IGN);
#endif
}

void CatchTerminate() { std::signal(SIGTERM, OnTerminate); }

#ifdef _WIN32
bool TimersArrive() {
  // The toolkit's timers are messages to a hidden top-level window. Where none can be made,
  // SetTimer still succeeds, as a timer of the thread whose messages nobody ever handles.
  const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return false;
  DestroyWindow(window);
  return true;
}
#else
bool TimersArrive() { return true; }
#endif

int TakeTerminates() { return g_terminates.exchange(0); }

}  // namespace Platform::Console
