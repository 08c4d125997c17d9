#pragma once
// The base of the engine and transfer fixtures: a fake port with the simulated instrument
// behind it and a recording status interface, in the console event loop, with the protocol
// timeouts shortened for the length of each test.

#include <gtest/gtest.h>

#include "hesk/port/timeout_handler.h"
#include "tests/engine/support/pattern_image.h"
#include "tests/engine/support/reply_frames.h"
#include "tests/engine/support/sim_instrument.h"
#include "tests/engine/support/tool_requests.h"
#include "tests/support/event_pump.h"
#include "tests/support/fake_port.h"
#include "tests/support/recording_progress.h"

class InstrumentFixture : public testing::Test {
protected:
  explicit InstrumentFixture(int timeoutMs) : m_timeoutMs(timeoutMs) {}

  void SetUp() override { Hesk::Port::CTimeoutHandler::SetTestDuration(m_timeoutMs); }
  // Derived fixtures destroy their clients before this.
  void TearDown() override { Hesk::Port::CTimeoutHandler::SetTestDuration(0); }

  void Pump(int ms) { RunFor(ms, &port); }

  CFakePort port;
  CSimInstrument instrument{port};
  CRecordingProgress progress;

private:
  int m_timeoutMs;
};
