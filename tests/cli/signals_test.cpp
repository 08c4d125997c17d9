// What signals do to a running update, on the process level: a pause is not cut short by a
// caught signal, a closed output pipe only fails the write, a hang-up is ignored and SIGTERM is
// counted. POSIX signals: Linux only.

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <thread>

#include "platform/console/console.h"
#include "platform/pause/pause.h"

namespace {

using Clock = std::chrono::steady_clock;

extern "C" void CountSignal(int) {}

// Sends SIGUSR1 (caught, without SA_RESTART, as Ctrl-C is) to a thread every 20 ms meanwhile.
class CSignalRain {
public:
  explicit CSignalRain(pthread_t target) : m_target(target) {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &m_previous);
    m_thread = std::thread([this] {
      while (!m_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pthread_kill(m_target, SIGUSR1);
      }
    });
  }
  ~CSignalRain() {
    m_stop = true;
    m_thread.join();
    sigaction(SIGUSR1, &m_previous, nullptr);
  }

private:
  pthread_t m_target;
  struct sigaction m_previous {};
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST(Signals, OneNanosleepIsCutShortButAPauseIsNot) {
  CSignalRain rain(pthread_self());
  // The fault: a single nanosleep ends at the first signal.
  timespec half{0, 500000000L};
  const Clock::time_point t0 = Clock::now();
  const int rc = nanosleep(&half, nullptr);
  const int error = errno;
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(error, EINTR);
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(400));

  for (unsigned long ms : {50ul, 500ul}) {
    const Clock::time_point start = Clock::now();
    Platform::PauseMs(ms);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(ms)) << ms;
  }
}

TEST(Signals, AClosedOutputPipeFailsTheWriteAndTheProcessGoesOn) {
  Platform::Console::IgnoreClosedOutput();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);  // the reader is gone, as after "| head -n 2"
  const ssize_t written = write(ends[1], "x", 1);
  const int error = errno;
  close(ends[1]);
  EXPECT_EQ(written, -1);
  EXPECT_EQ(error, EPIPE);
}

TEST(Signals, AHangUpIsIgnoredAndSigtermIsCounted) {
  Platform::Console::IgnoreHangup();
  std::raise(SIGHUP);  // would end the process without IgnoreHangup

  Platform::Console::CatchTerminate();
  EXPECT_EQ(Platform::Console::TakeTerminates(), 0);
  std::raise(SIGTERM);
  std::raise(SIGTERM);
  EXPECT_EQ(Platform::Console::TakeTerminates(), 2);
  EXPECT_EQ(Platform::Console::TakeTerminates(), 0);
}

}  // namespace
