#include "platform/console/console.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define TRELM_ISATTY(fd) _isatty(fd)
#define TRELM_FILENO(f) _fileno(f)
#else
#include <sys/ioctl.h>

#include <cerrno>
#include <unistd.h>
#define TRELM_ISATTY(fd) isatty(fd)
#define TRELM_FILENO(f) fileno(f)
#endif

namespace Platform::Console {

namespace {

std::atomic<int> g_interrupts{0};
static_assert(std::atomic<int>::is_always_lock_free, "the interrupt handler needs a lock-free count");

std::atomic<int> g_terminates{0};
// The Ctrl-Cs since the last StopOnInterrupts, and how many of them stop.
std::atomic<int> g_interruptsSinceArmed{0};
std::atomic<int> g_interruptsToStop{1};
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handlers need a lock-free flag");

extern "C" void OnInterrupt(int) {
  g_interrupts.fetch_add(1);
  if (g_interruptsSinceArmed.fetch_add(1) + 1 >= g_interruptsToStop.load()) g_stopRequested.store(true);
  // Some systems reset the handler after each signal; the second Ctrl-C must be counted too.
  std::signal(SIGINT, OnInterrupt);
}

extern "C" void OnTerminate(int) {
  g_terminates.fetch_add(1);
  g_stopRequested.store(true);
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

int TakeInterrupts() { return g_interrupts.exchange(0); }

void StopOnInterrupts(int count) {
  g_interruptsToStop.store(count);
  g_interruptsSinceArmed.store(0);
}

bool StopRequested() { return g_stopRequested.load(); }

namespace {

// What the reading thread hands over; shared, since a stopped wait leaves the thread behind.
struct SPendingLine {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  bool gotLine = false;
  std::string line;
};

// One byte of standard input; false at its end or on an error.
bool ReadInputByte(char& byte) {
#ifdef _WIN32
  DWORD got = 0;
  return ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got == 1;
#else
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, &byte, 1);
    if (got == 1) return true;
    if (got < 0 && errno == EINTR) continue;
    return false;
  }
#endif
}

void ReadLineInto(const std::shared_ptr<SPendingLine>& pending) {
  std::string line;
  bool gotLine = false;
  char byte = 0;
  while (ReadInputByte(byte)) {
    gotLine = true;
    if (byte == '\n') break;
    if (byte != '\r') line += byte;
  }
  const std::lock_guard<std::mutex> lock(pending->mutex);
  pending->line = std::move(line);
  pending->gotLine = gotLine;
  pending->finished = true;
  pending->done.notify_all();
}

}  // namespace

EAnswer ReadAnswer(std::string& line) {
  if (StopRequested()) return EAnswer::kStopped;
  auto pending = std::make_shared<SPendingLine>();
  std::thread reader(ReadLineInto, pending);
  // A signal cannot wake a condition variable: it is looked at every few milliseconds.
  constexpr std::chrono::milliseconds kLook{10};
  std::unique_lock<std::mutex> lock(pending->mutex);
  while (!pending->finished) {
    if (StopRequested()) {
      lock.unlock();
      reader.detach();  // blocked in its read until the process ends
      return EAnswer::kStopped;
    }
    pending->done.wait_for(lock, kLook);
  }
  lock.unlock();
  reader.join();
  if (!pending->gotLine) {
    // Ctrl-C on a Windows console ends the read as the end of input, and its handler runs on a
    // thread of its own a moment later: the stop it brings is waited for briefly.
    for (int i = 0; i < 10 && !StopRequested(); ++i) std::this_thread::sleep_for(kLook);
    if (StopRequested()) return EAnswer::kStopped;
    return EAnswer::kEnd;
  }
  line = pending->line;
  return EAnswer::kLine;
}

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
