// main() of the tests that need a wx event loop but no display: a console application object,
// one active console event loop for the whole run, and only the virtual MIDI devices the tests
// register (a test that wants the system's devices turns them on itself).

#include <gtest/gtest.h>

#include <chrono>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "platform/midi/api/midi_options.h"
#include "tests/midi/wx_test_loop.h"

namespace TestSupport {

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  for (;;) {
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    loop->DispatchTimeout(5);
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

}  // namespace TestSupport

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  Platform::Midi::SetSystemDevicesEnabled(false);
  wxAppConsole::SetInstance(new wxAppConsole);
  wxInitializer initializer(argc, argv);
  if (!initializer.IsOk()) return 2;
  wxEventLoopBase* loop = wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop();
  int result;
  {
    wxEventLoopActivator activate(loop);
    result = RUN_ALL_TESTS();
  }
  delete loop;
  return result;
}
