#pragma once
// Answers the system's own message boxes of this process while it lives, for tests that run the
// whole tool. On Windows the toolkit reports a bad command line in a native message box (not on
// standard error), which would wait for a click: the watch copies its text to standard error,
// where the test reads what the tool said, and presses OK. Elsewhere the toolkit writes to
// standard error and the watch does nothing.

#include <atomic>
#include <thread>

namespace TrelmTest {

class CNativeMessageWatch {
public:
  CNativeMessageWatch();
  ~CNativeMessageWatch();
  CNativeMessageWatch(const CNativeMessageWatch&) = delete;
  CNativeMessageWatch& operator=(const CNativeMessageWatch&) = delete;

private:
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace TrelmTest
