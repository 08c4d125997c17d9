// The terminal tool's event loop is the toolkit's console loop of its base library (no GUI
// library, no display). The MIDI layer hands what it receives over from its own threads with
// AddPendingEvent, and every timeout is a toolkit timer: both must work in that loop.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <wx/apptrait.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

wxDEFINE_EVENT(EVT_TEST_DELIVERY, wxThreadEvent);

TEST(ConsoleLoop, EventsPostedFromOtherThreadsAndTimersArriveInOrder) {
  wxInitializer init;
  ASSERT_TRUE(init.IsOk());
  wxAppConsole* app = wxAppConsole::GetInstance();
  ASSERT_NE(app, nullptr);
  ASSERT_FALSE(app->IsGUI());

  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  // The loop the console application object runs (its traits make it).
  std::unique_ptr<wxEventLoopBase> owned(app->GetTraits()->CreateEventLoop());
  ASSERT_NE(owned, nullptr);
  wxEventLoopBase& loop = *owned;
  wxEventLoopActivator active(&loop);
  wxEvtHandler handler;
  std::vector<int> lastSeen(kThreads, -1);
  int delivered = 0;
  bool inOrder = true;
  handler.Bind(EVT_TEST_DELIVERY, [&](wxThreadEvent& event) {
    const int thread = event.GetInt();
    const int n = static_cast<int>(event.GetExtraLong());
    inOrder = inOrder && n == lastSeen[static_cast<size_t>(thread)] + 1;
    lastSeen[static_cast<size_t>(thread)] = n;
    ++delivered;
  });

  // A one-shot timer that fires while the posting threads run, a check that ends the loop once
  // everything has arrived, and a watchdog.
  enum { kEarly = 1, kWatchdog, kCheck };
  wxTimer early(&handler, kEarly);
  wxTimer watchdog(&handler, kWatchdog);
  wxTimer check(&handler, kCheck);
  int timerFired = 0;
  bool timedOut = false;
  handler.Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
    switch (event.GetId()) {
      case kEarly: ++timerFired; break;
      case kWatchdog:
        timedOut = true;
        loop.Exit();
        break;
      default:
        if (timerFired == 1 && delivered == kThreads * kPerThread) loop.Exit();
        break;
    }
  });

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&handler, t] {
      for (int n = 0; n < kPerThread; ++n) {
        wxThreadEvent event(EVT_TEST_DELIVERY);
        event.SetInt(t);
        event.SetExtraLong(n);
        handler.AddPendingEvent(event);
      }
    });
  }
  early.StartOnce(20);
  check.Start(10);
  watchdog.StartOnce(30000);
  loop.Run();
  for (std::thread& thread : threads) thread.join();

  EXPECT_FALSE(timedOut);
  EXPECT_EQ(timerFired, 1);
  EXPECT_EQ(delivered, kThreads * kPerThread);
  EXPECT_TRUE(inOrder) << "events of one thread arrived out of order";
}

}  // namespace
