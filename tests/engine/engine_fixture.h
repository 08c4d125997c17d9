#pragma once
// An update engine on a fake port with a scripted instrument behind it, in the console event
// loop, with short timeouts.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/update_engine.h"
#include "hesk/port/timeout_handler.h"
#include "sim/rig/event_pump.h"
#include "tests/engine/support/fake_instrument.h"
#include "sim/rig/fake_port.h"
#include "tests/engine/support/image_builder.h"
#include "sim/rig/recording_progress.h"
#include "tests/engine/support/test_app.h"

class EngineFixture : public testing::Test {
protected:
  static constexpr int kShortTimeoutMs = 150;
  static constexpr int kDeadlineMs = 8000;

  void SetUp() override {
    Hesk::Port::CTimeoutHandler::SetTestDuration(kShortTimeoutMs);
    CTestApp::Get().ResetSucceeded();
    image = MakeImage({{0, 108, 176, 0x8000, 500}, {1, 12, 66, 0x4000, 120}});
    engine = std::make_unique<CUpdateEngine>(&progress, &port);
  }
  void TearDown() override {
    engine.reset();
    Hesk::Port::CTimeoutHandler::SetTestDuration(0);
  }

  // Pumps until the engine is neither busy nor has replies queued; false on the deadline.
  bool Settle() {
    return RunUntil([&] { return !engine->IsBusy(); }, kDeadlineMs, &port);
  }
  void Pump(int ms) { RunFor(ms, &port); }
  bool Start() { return engine->StartUpdate(image.data(), static_cast<uint32_t>(image.size())); }
  // Reads the versions, as after the ports were opened.
  void Connect() {
    engine->OnConnect();
    ASSERT_TRUE(Settle());
  }
  // Control requests the instrument saw, as "msgId" or "msgId:target".
  std::vector<std::string> CtrlLog() const {
    std::vector<std::string> out;
    for (const SRequest& r : instrument.GetRequests()) {
      if (r.protocol == 7) {
        out.push_back(r.msgId == 4 || r.msgId == 6 ? std::to_string(r.msgId) + ":" + std::to_string(r.value)
                                                   : std::to_string(r.msgId));
      }
    }
    return out;
  }

  CFakePort port;
  CFakeInstrument instrument{port};
  CRecordingProgress progress;
  std::vector<uint8_t> image;
  std::unique_ptr<CUpdateEngine> engine;
};
