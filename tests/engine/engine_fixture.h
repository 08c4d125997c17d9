#pragma once
// An update engine on a fake port with the simulated instrument behind it, in the console event
// loop, with short timeouts. The instrument expects the fixture's image: once that is written,
// its restarted OS reports the image's version.

#include <memory>
#include <string>
#include <vector>

#include "engine/update_engine.h"
#include "tests/engine/support/instrument_fixture.h"
#include "tests/engine/support/test_app.h"

class EngineFixture : public InstrumentFixture {
protected:
  static constexpr int kShortTimeoutMs = 150;
  static constexpr int kDeadlineMs = 8000;

  EngineFixture() : InstrumentFixture(kShortTimeoutMs) {}

  void SetUp() override {
    InstrumentFixture::SetUp();
    CTestApp::Get().ResetSucceeded();
    image = MakeImage({{0, 108, 176, 0x8000, 500}, {1, 12, 66, 0x4000, 120}});
    ASSERT_TRUE(instrument.Expect(image));
    engine = std::make_unique<CUpdateEngine>(&progress, &port);
    engine->SetListener(&CTestApp::Get());
  }
  void TearDown() override {
    engine.reset();
    InstrumentFixture::TearDown();
  }

  // Pumps until the engine is neither busy nor has replies queued; false on the deadline.
  bool Settle() {
    return RunUntil([&] { return !engine->IsBusy(); }, kDeadlineMs, &port);
  }
  bool Start() { return engine->StartUpdate(image.data(), static_cast<uint32_t>(image.size())); }
  // Reads the versions, as after the ports were opened.
  void Connect() {
    engine->OnConnect();
    ASSERT_TRUE(Settle());
  }
  // The control requests the tool sent, by name and target: "QryVersion", "ReqReboot(update)",
  // "QryVersionSpec(boot)", ...
  std::vector<std::string> CtrlLog() const {
    std::vector<std::string> out;
    for (const SRequest& r : SentRequests(port)) {
      if (r.protocol == Quor::Protocol::Ctrl::kCtrlProtocolId) out.push_back(CtrlRequestName(r));
    }
    return out;
  }

  static std::string CtrlRequestName(const SRequest& r) {
    namespace Ctrl = Quor::Protocol::Ctrl;
    const auto target = [&r](const char* bootWord) {
      return r.value == Ctrl::kTargetOS     ? std::string("OS")
             : r.value == Ctrl::kTargetBoot ? std::string(bootWord)
                                            : std::to_string(r.value);
    };
    switch (r.msgId) {
      case Ctrl::CQryVersion::kMsgId: return "QryVersion";
      case Ctrl::CQryProtocol::kMsgId: return "QryProtocol";
      case Ctrl::CReqReboot::kMsgId: return "ReqReboot(" + target("update") + ")";
      case Ctrl::CQryVersionSpec::kMsgId: return "QryVersionSpec(" + target("boot") + ")";
      default: return "control message " + std::to_string(r.msgId);
    }
  }

  std::vector<uint8_t> image;
  std::unique_ptr<CUpdateEngine> engine;
};
