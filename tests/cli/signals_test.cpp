// What signals do to a running update, on the process level: a pause is not cut short by a
// caught signal, a closed output pipe only fails the write, a hang-up is ignored, SIGTERM is
// counted, and a stopping signal ends the wait for an answer at once. POSIX signals: Linux only.

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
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

// The stop flag never clears: each case runs in a child process of its own, which says what was
// wrong on standard error and ends with 1.
template <typename Body>
void InChild(Body body) {
  EXPECT_EXIT(
      {
        const std::string problems = body();
        std::fputs(problems.c_str(), stderr);
        std::_Exit(problems.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

std::string Check(bool ok, const char* what) { return ok ? "" : std::string(what) + "\n"; }

TEST(Signals, AHangUpIsIgnoredAndSigtermIsCounted) {
  InChild([] {
    Platform::Console::IgnoreHangup();
    std::raise(SIGHUP);  // would end the process without IgnoreHangup

    Platform::Console::CatchTerminate();
    std::string problems = Check(Platform::Console::TakeTerminates() == 0, "a SIGTERM before any");
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    problems += Check(Platform::Console::TakeTerminates() == 2, "not two SIGTERMs counted");
    return problems + Check(Platform::Console::TakeTerminates() == 0, "the count was not reset");
  });
}

TEST(Signals, DuringAnUpdateTheSecondCtrlCStopsAndSigtermAlwaysDoes) {
  InChild([] {
    Platform::Console::CatchInterrupts();
    Platform::Console::CatchTerminate();
    std::raise(SIGINT);  // before an update: the first one stops
    return Check(Platform::Console::StopRequested(), "the first Ctrl-C did not stop");
  });
  InChild([] {
    Platform::Console::CatchInterrupts();
    Platform::Console::StopOnInterrupts(2);
    std::raise(SIGINT);
    std::string problems = Check(!Platform::Console::StopRequested(), "the first Ctrl-C of an update stopped");
    std::raise(SIGINT);
    problems += Check(Platform::Console::StopRequested(), "the second Ctrl-C did not stop");
    return problems + Check(Platform::Console::TakeInterrupts() == 2, "not two Ctrl-C counted");
  });
  InChild([] {
    Platform::Console::CatchInterrupts();
    Platform::Console::CatchTerminate();
    Platform::Console::StopOnInterrupts(2);
    std::raise(SIGTERM);
    return Check(Platform::Console::StopRequested(), "SIGTERM did not stop");
  });
}

// Standard input is a pipe given these bytes (closed after them when closeInput), and a signal
// comes 200 ms into the wait when signalled.
struct SAnswerCase {
  const char* what;
  const char* input;
  bool closeInput;
  int signal;  // 0: none
  Platform::Console::EAnswer expected;
  const char* line;
};

const SAnswerCase kAnswerCases[] = {
    {"a line", "yes\n", false, 0, Platform::Console::EAnswer::kLine, "yes"},
    {"a line from Windows", "y\r\n", false, 0, Platform::Console::EAnswer::kLine, "y"},
    {"the last line without its end", "n", true, 0, Platform::Console::EAnswer::kLine, "n"},
    {"the end of the input", "", true, 0, Platform::Console::EAnswer::kEnd, ""},
    {"SIGTERM while the read blocks", "", false, SIGTERM, Platform::Console::EAnswer::kStopped, ""},
    {"Ctrl-C while the read blocks", "ye", false, SIGINT, Platform::Console::EAnswer::kStopped, ""},
};

TEST(Signals, AStopEndsTheWaitForAnAnswerAtOnce) {
  for (const SAnswerCase& c : kAnswerCases) {
    SCOPED_TRACE(c.what);
    InChild([&c] {
      Platform::Console::CatchInterrupts();
      Platform::Console::CatchTerminate();
      int ends[2];
      if (pipe(ends) != 0 || dup2(ends[0], STDIN_FILENO) != STDIN_FILENO) return std::string("no pipe\n");
      const std::string input = c.input;
      if (write(ends[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return std::string("not written\n");
      if (c.closeInput) close(ends[1]);
      std::thread signaller;
      if (c.signal != 0) {
        signaller = std::thread([&c] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          std::raise(c.signal);
        });
      }
      std::string line = "untouched";
      const Clock::time_point t0 = Clock::now();
      const Platform::Console::EAnswer answer = Platform::Console::ReadAnswer(line);
      const Clock::duration took = Clock::now() - t0;
      if (signaller.joinable()) signaller.join();
      std::string problems = Check(answer == c.expected, "not the expected kind of answer");
      if (answer == Platform::Console::EAnswer::kLine) problems += Check(line == c.line, "not the line given");
      // At once: the signal's 200 ms and a few looks at the flag, never the read's end.
      return problems + Check(took < std::chrono::milliseconds(c.signal != 0 ? 400 : 300), "too slow");
    });
  }
}

}  // namespace
