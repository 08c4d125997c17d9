/*
 * Drives the wxWidgets event loop by hand in short rounds: one fake-port reply, one dispatch, then
 * the pending events, until a condition holds or time runs out.
 */
#include "tests/support/event_pump.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>

#include "tests/support/fake_port.h"

namespace {

void PumpOnce(CFakePort* port) {
  bool delivered = port != nullptr && port->DeliverOne();
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (loop != nullptr) {
    // Without queued replies, wait a little for timers and posted events.
    loop->DispatchTimeout(delivered ? 0 : 2);
  }
  if (wxAppConsole* app = wxAppConsole::GetInstance()) {
    app->ProcessPendingEvents();
  }
}

}  // namespace

bool RunUntil(const std::function<bool()>& done, int maxMs, CFakePort* port) {
  wxStopWatch watch;
  while (!done()) {
    if (watch.Time() > maxMs) {
      // Asked once more, since the condition may have come true after the loop tested it.
      return done();
    }
    PumpOnce(port);
  }
  return true;
}

void RunFor(int ms, CFakePort* port) {
  wxStopWatch watch;
  while (watch.Time() < ms) {
    PumpOnce(port);
  }
}
