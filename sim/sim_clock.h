#pragma once
// The time the simulator runs on, in microseconds. Front ends use the steady clock; tests
// inject a manual one and move it by hand.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Sim {

class ISimClock {
public:
  virtual ~ISimClock() = default;
  // Any thread.
  virtual int64_t NowUs() const = 0;
};

class CSteadyClock : public ISimClock {
public:
  int64_t NowUs() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  static std::chrono::steady_clock::time_point ToTimePoint(int64_t us) {
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(us));
  }
};

class CManualClock : public ISimClock {
public:
  int64_t NowUs() const override { return m_now.load(); }
  void Set(int64_t us) { m_now.store(us); }
  void Advance(int64_t us) { m_now.fetch_add(us); }

private:
  std::atomic<int64_t> m_now{0};
};

}  // namespace Sim
