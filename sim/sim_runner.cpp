#include "sim/sim_runner.h"

#include <algorithm>
#include <climits>

namespace Sim {

CSimRunner::CSimRunner(const CSimConfig& config, Deliver deliver, CSimCore::LogSink log)
    : m_deliver(std::move(deliver)), m_log(std::move(log)), m_core(config, m_clock) {
  // Both called inside m_core's calls on the worker, with m_mutex held.
  if (m_log) m_core.SetLogSink([this](const std::string& line) { m_lines.push_back(line); });
  m_core.SetReplySink([this](const uint8_t* frame, size_t length, int64_t dueUs) {
    // In the order they are due: noise sent now may pass a reply that a slow link still carries.
    const auto at = std::upper_bound(m_queue.begin(), m_queue.end(), dueUs,
                                     [](int64_t due, const SPending& p) { return due < p.dueUs; });
    m_queue.insert(at, {std::vector<uint8_t>(frame, frame + length), dueUs});
  });
  m_worker = std::thread([this] { Run(); });
}

CSimRunner::~CSimRunner() { Stop(); }

void CSimRunner::Feed(const uint8_t* bytes, size_t length) {
  {
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (m_stop) return;
    m_input.insert(m_input.end(), bytes, bytes + length);
  }
  m_wake.Notify();
}

void CSimRunner::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_inputMutex);
    m_stop = true;
    m_input.clear();
  }
  m_wake.Notify();
  if (m_worker.joinable()) m_worker.join();
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    lines.swap(m_lines);
  }
  for (const std::string& line : lines) m_log(line);  // what was logged before the end
}

bool CSimRunner::WaitUntilIdle(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      std::lock_guard<std::mutex> input(m_inputMutex);
      if (m_stop) return true;
      if (m_input.empty() && m_queue.empty() && m_lines.empty() && !m_busy) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void CSimRunner::Run() {
  for (;;) {
    // One step under m_mutex: take the fed bytes, let the core handle them, and pick the next
    // thing to do outside the locks (log, deliver) or the time to sleep until.
    std::vector<std::string> lines;
    SPending reply;
    bool haveReply = false;
    int64_t wake = INT64_MAX;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      {
        std::lock_guard<std::mutex> input(m_inputMutex);
        if (m_stop) return;
        m_work.swap(m_input);
      }
      m_core.Poll();  // a reboot that has run its time logs its new mode now
      if (!m_work.empty()) m_core.Feed(m_work.data(), m_work.size());
      m_work.clear();
      lines.swap(m_lines);
      if (!m_queue.empty() && m_queue.front().dueUs <= m_clock.NowUs()) {
        reply = std::move(m_queue.front());
        m_queue.pop_front();
        haveReply = true;
      }
      if (!lines.empty() || haveReply) {
        m_busy = true;
      } else {
        if (!m_queue.empty()) wake = m_queue.front().dueUs;
        const int64_t event = m_core.GetNextEventUs();
        if (event >= 0 && event < wake) wake = event;
      }
    }
    if (!lines.empty() || haveReply) {
      for (const std::string& line : lines) m_log(line);
      if (haveReply) m_deliver(reply.frame.data(), reply.frame.size());
      std::lock_guard<std::mutex> lock(m_mutex);
      m_busy = false;
      continue;
    }
    // Nothing to do before `wake`, unless bytes are fed meanwhile.
    {
      std::lock_guard<std::mutex> input(m_inputMutex);
      if (m_stop || !m_input.empty()) continue;
    }
    // Bytes fed from here on have notified m_wake, which ends the wait at once.
    if (wake == INT64_MAX)
      m_wake.Wait();
    else
      m_wake.WaitUntil(CSteadyClock::ToTimePoint(wake));
  }
}

}  // namespace Sim
