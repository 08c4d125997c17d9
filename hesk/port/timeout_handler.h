#pragma once
// The one-shot timeout every protocol client arms after a request and cancels when the reply
// comes. A GUI timer: OnTimeout runs on the GUI thread from the event loop, never while a
// received message is being handled.
//
//   state   event                     next    effect
//   idle    StartTimeout(d), d > 0    armed   expiry d ms from now
//   armed   StartTimeout(d), d > 0    armed   previous expiry cancelled; expiry d ms from now
//   any     StartTimeout(d), d <= 0   idle    returns false
//   armed   StopTimeout               idle    expiry cancelled
//   idle    StopTimeout               idle    none
//   armed   expiry                    idle    OnTimeout, once, after the timer has stopped
//
// Every data block re-arms the timeout, so arming and cancelling only move a deadline: the
// toolkit's timer (which allocates whenever it is stopped or started) is started only when it
// is not running or would fire too late. When it fires before the deadline it is started again
// for the rest; when no deadline is armed it does nothing.

#include <chrono>

#include <wx/timer.h>

namespace Hesk::Port {

class CTimeoutHandler : public wxTimer {
public:
  // How long every client waits for the reply to a request; there are no retries.
  static constexpr int kReplyTimeoutMs = 20000;
  // What a client that reports to the window shows when that wait ran out.
  static constexpr const char* kNoReplyText = "ERROR: Timeout: No reply from synth";
  // What a client shows when StartTimeout fails: without a timer a missing reply would be
  // waited for forever, so the client stops instead of sending.
  static constexpr const char* kNoTimerText =
      "ERROR: The system refused a timer, so a missing reply could never time out.";

  CTimeoutHandler() = default;
  ~CTimeoutHandler() override = default;  // a running timer stops; no OnTimeout follows

  // True when armed; false (nothing armed, a running timeout cancelled all the same) when the
  // duration is not positive or the system timer cannot be made.
  bool StartTimeout(int milliseconds);
  void StopTimeout();
  // True between an accepted StartTimeout and its expiry or StopTimeout.
  bool IsArmed() const { return m_armed; }
  // The armed timeout expired. GUI thread, from the event loop; the timer has already stopped,
  // so it may arm the timeout again.
  virtual void OnTimeout() = 0;

  // For tests: when ms > 0, every StartTimeout with a positive duration uses ms instead.
  // 0 turns it off. The tool calls it only when the environment variable TRELM_TEST_TIMEOUT_MS
  // asks for it, and then says so on standard error.
  static void SetTestDuration(int milliseconds);
  // For tests: while set, every StartTimeout fails as it does where the system gives no timer.
  static void RefuseTimersForTest(bool refuse);

protected:
  void Notify() override;

private:
  using Clock = std::chrono::steady_clock;
  bool StartSystemTimer(Clock::time_point due);

  bool m_armed = false;
  Clock::time_point m_deadline{};
  Clock::time_point m_timerDue{};  // when the running system timer fires
};

}  // namespace Hesk::Port
