#pragma once
// Runs a simulator core for a front end on a worker thread of its own: received bytes are
// handed over on any thread and only queued there, the worker feeds them to the core and
// delivers each reply when it is due. The thread that hands the bytes over (a MIDI layer's
// delivery thread, JACK's process thread) never waits for the core, reboot silence, link
// pacing or processing delays.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wake/wake_signal.h"
#include "sim/sim_clock.h"
#include "sim/sim_core.h"

namespace Sim {

class CSimRunner {
public:
  // Called on the runner's worker thread with one reply frame when it is due (bytes valid only
  // during the call). It runs outside the runner's lock and may call Feed.
  using Deliver = std::function<void(const uint8_t* frame, size_t length)>;

  // log: called on the worker thread with each log line, outside the runner's lock (a slow
  // terminal delays only the worker, never the thread that feeds bytes).
  CSimRunner(const CSimConfig& config, Deliver deliver, CSimCore::LogSink log = {});
  ~CSimRunner();
  CSimRunner(const CSimRunner&) = delete;
  CSimRunner& operator=(const CSimRunner&) = delete;

  // Any thread; copies the bytes and returns at once.
  void Feed(const uint8_t* bytes, size_t length);
  // Ends the worker; replies not yet delivered are dropped, log lines still go out (on the
  // calling thread). Feed still works afterwards but nothing more is handled or delivered.
  void Stop();
  // Waits until every byte fed has been handled and every reply that is due or will be due
  // has been delivered; false on timeout.
  bool WaitUntilIdle(std::chrono::milliseconds timeout);

  // Runs f with the core under the runner's lock, for inspection (f must not feed the core).
  template <typename F>
  auto WithCore(F f) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return f(m_core);
  }

private:
  struct SPending {
    std::vector<uint8_t> frame;
    int64_t dueUs;
  };
  void Run();

  CSteadyClock m_clock;
  Deliver m_deliver;
  CSimCore::LogSink m_log;

  // Fed bytes. Feed holds m_inputMutex only to append, so the feeding thread (JACK's process
  // thread, say) never waits for the core; the worker sleeps on m_wake, which also ends its
  // wait for the next due reply on time (a reply late by a timer tick slows every round trip).
  // Lock order: m_mutex before m_inputMutex.
  std::mutex m_inputMutex;
  Platform::CWakeSignal m_wake;
  std::vector<uint8_t> m_input;
  bool m_stop = false;

  // The core and what it produced, under m_mutex.
  std::mutex m_mutex;
  std::vector<uint8_t> m_work;       // bytes being handled by the worker
  std::deque<SPending> m_queue;      // replies, in the order they are due
  std::vector<std::string> m_lines;  // logged by the core, not yet handed to m_log
  bool m_busy = false;               // the worker delivers or logs outside the locks
  CSimCore m_core;
  std::thread m_worker;
};

}  // namespace Sim
