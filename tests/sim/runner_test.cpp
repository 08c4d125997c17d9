// The runner that front ends share: bytes are taken on any thread, replies delivered on its
// own worker when they are due.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/sim_runner.h"
#include "tests/sim/tool_side.h"

namespace {

using Clock = std::chrono::steady_clock;

// The mutex guards frames and thread: Add runs on the runner's worker, WaitFor on the test's
// thread. The tests below declare it before the runner, so it outlives the runner, whose callback
// holds a reference to it.
struct CDelivered {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::pair<SimTest::Frame, Clock::time_point>> frames;
  std::thread::id thread;

  void Add(const uint8_t* f, size_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    frames.emplace_back(SimTest::Frame(f, f + n), Clock::now());
    thread = std::this_thread::get_id();
    cv.notify_all();
  }
  bool WaitFor(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before waiting, so a frame that came earlier counts too; false
    // means that the timeout passed first.
    return cv.wait_for(lock, timeout, [&] { return frames.size() >= count; });
  }
};

TEST(SimRunner, RepliesComeOnTheWorkerAndFeedNeverWaits) {
  Sim::CSimConfig config;
  config.processingDelayUs = 200000;  // 200 ms per request
  CDelivered delivered;
  Sim::CSimRunner runner(config, [&](const uint8_t* f, size_t n) { delivered.Add(f, n); });
  SimTest::CToolSide tool;
  const SimTest::Frame q = tool.QryVersion();

  // Taken before the first Feed, so the time measured to the reply can come out longer than the
  // 200 ms delay but not shorter.
  const Clock::time_point start = Clock::now();
  runner.Feed(q.data(), 4);  // in two pieces
  runner.Feed(q.data() + 4, q.size() - 4);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100)) << "Feed returns before the reply is due";

  ASSERT_TRUE(delivered.WaitFor(1, std::chrono::seconds(10)));
  // The delay runs from the second piece, which completes the request, and so from a moment after
  // start.
  EXPECT_GE(delivered.frames[0].second - start, std::chrono::milliseconds(200));
  EXPECT_NE(delivered.thread, std::this_thread::get_id());
  SimTest::SReply reply;
  ASSERT_EQ(tool.Take(delivered.frames[0].first, reply), 0);
  EXPECT_EQ(reply.running, 0);
  EXPECT_EQ(reply.version, 107);
}

TEST(SimRunner, TheRebootIsSilentAndItsNewModeIsLoggedOnTime) {
  Sim::CSimConfig config;
  config.rebootDelayMs = 150;
  CDelivered delivered;
  std::mutex logMutex;
  std::vector<std::string> log;
  Sim::CSimRunner runner(
      config, [&](const uint8_t* f, size_t n) { delivered.Add(f, n); },
      [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(logMutex);
        log.push_back(line);
      });
  SimTest::CToolSide tool;
  const SimTest::Frame reboot = tool.ReqReboot(4);
  const SimTest::Frame q = tool.QryVersion();
  runner.Feed(reboot.data(), reboot.size());
  runner.Feed(q.data(), q.size());  // during the reboot: dropped
  // Neither request gets a reply, so nothing is left to deliver. The test does not take this as
  // the end of the reboot; it polls for that below.
  ASSERT_TRUE(runner.WaitUntilIdle(std::chrono::seconds(5)));
  EXPECT_TRUE(delivered.frames.empty());

  // Without any further input the worker completes the reboot when its time comes.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  // The deadline keeps a reboot that does not end from hanging the test; the check of the last log
  // line then fails instead.
  while (runner.WithCore([](Sim::CSimCore& core) { return core.IsRebooting(); }) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    std::lock_guard<std::mutex> lock(logMutex);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("mode: update mode runs"), std::string::npos) << log.back();
  }
  runner.Feed(q.data(), q.size());
  ASSERT_TRUE(delivered.WaitFor(1, std::chrono::seconds(5)));
  SimTest::SReply reply;
  ASSERT_EQ(tool.Take(delivered.frames[0].first, reply), 0);
  EXPECT_EQ(reply.running, 4);
}

TEST(SimRunner, StopDropsRepliesNotYetDue) {
  Sim::CSimConfig config;
  config.processingDelayUs = 10 * 1000 * 1000;
  CDelivered delivered;
  Sim::CSimRunner runner(config, [&](const uint8_t* f, size_t n) { delivered.Add(f, n); });
  SimTest::CToolSide tool;
  const SimTest::Frame q = tool.QryVersion();
  runner.Feed(q.data(), q.size());
  // The reply is due after 10 s, so it is still pending when these 50 ms have passed.
  EXPECT_FALSE(runner.WaitUntilIdle(std::chrono::milliseconds(50)));
  const Clock::time_point start = Clock::now();
  runner.Stop();
  // Well under the 10 s delay, which shows that Stop does not wait for the pending reply.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(delivered.frames.empty());
}

TEST(SimRunner, NoiseDoesNotWaitBehindAReplyThatIsNotDueYet) {
  Sim::CSimConfig config;
  config.noise = true;
  config.processingDelayUs = 400000;  // the reply is due 400 ms after its request
  CDelivered delivered;
  Sim::CSimRunner runner(config, [&](const uint8_t* f, size_t n) { delivered.Add(f, n); });
  SimTest::CToolSide tool;
  const SimTest::Frame q = tool.QryVersion();
  runner.Feed(q.data(), q.size());

  // Timing clock every 20.8 ms: a few of them must have come before the reply.
  auto isReply = [](const SimTest::Frame& f) { return f.size() > 1 && f[0] == 0xF0 && f[1] == 0x7D; };
  // The index of the reply plus 1, so that 0 can mean not found yet.
  size_t replyAt = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (replyAt == 0 && Clock::now() < deadline) {
    delivered.WaitFor(delivered.frames.size() + 1, std::chrono::seconds(1));
    // Locked only after WaitFor has returned: it locks the same mutex, which a thread must not
    // lock twice.
    std::lock_guard<std::mutex> lock(delivered.mutex);
    for (size_t i = 0; i < delivered.frames.size(); ++i)
      if (isReply(delivered.frames[i].first)) replyAt = i + 1;
  }
  ASSERT_NE(replyAt, 0u) << "no reply";
  // About 19 clock messages fit into 400 ms at 20.8 ms each; asking for 3 leaves room for a slow
  // machine.
  EXPECT_GE(replyAt - 1, 3u) << "noise messages before the reply";
  std::lock_guard<std::mutex> lock(delivered.mutex);
  // The scan above keeps the last match, so a second reply would leave an earlier one in this
  // range.
  for (size_t i = 0; i + 1 < replyAt; ++i) EXPECT_FALSE(isReply(delivered.frames[i].first)) << i;
}

}  // namespace
