#pragma once
// An image transfer client on a fake port with the simulated instrument behind it, already in
// update mode, in the console event loop, with short timeouts.

#include <memory>
#include <string>
#include <vector>

#include "engine/os_image.h"
#include "tests/engine/support/instrument_fixture.h"
#include "tests/engine/support/recording_finish.h"
#include "transfer/it_protocol.h"

class TransferFixture : public InstrumentFixture {
protected:
  static constexpr int kShortTimeoutMs = 100;
  static constexpr int kDeadlineMs = 10000;

  TransferFixture() : InstrumentFixture(kShortTimeoutMs) {}

  void SetUp() override {
    InstrumentFixture::SetUp();
    instrument.config.startMode = Sim::EMode::kUpdate;
  }
  void TearDown() override {
    client.reset();
    InstrumentFixture::TearDown();
  }

  void Make(bool useDisplay, uint32_t bufferSize = 128) {
    buffer.assign(bufferSize, 0);
    client = std::make_unique<CITProtocol>(port, finish, progress, buffer.data(), bufferSize, useDisplay);
    port.RegisterProtocol(client.get());
  }
  bool Start(const std::vector<uint8_t>& bytes) {
    imageBytes = bytes;
    image = std::make_unique<COSImage>(imageBytes.data(), static_cast<uint32_t>(imageBytes.size()));
    return client->Start(*image);
  }
  bool RunToEnd() {
    return RunUntil([&] { return !finish.calls.empty(); }, kDeadlineMs, &port);
  }

  // The instrument's flash from that address on.
  std::vector<uint8_t> Flash(uint32_t address, uint32_t size) {
    const uint8_t* bytes = instrument.Core().GetFlash().GetData() + address;
    return std::vector<uint8_t>(bytes, bytes + size);
  }
  // Every section of the image started lies in the instrument's flash, each written with a
  // matching end checksum.
  testing::AssertionResult FlashHoldsTheImage() {
    Sim::CSimImage started;
    std::string error;
    if (!started.Parse(imageBytes, error)) return testing::AssertionFailure() << error;
    const Sim::CSimCore::SCompare compare = instrument.Core().CompareWithImage(started);
    const Sim::SSimStats& stats = instrument.Core().GetStats();
    if (!compare.match) return testing::AssertionFailure() << compare.text;
    if (stats.sectionsOk != started.GetSections().size() || stats.sectionsBadChecksum != 0)
      return testing::AssertionFailure() << stats.sectionsOk << " sections ended with a matching checksum, "
                                         << stats.sectionsBadChecksum << " without";
    return testing::AssertionSuccess();
  }

  std::vector<uint32_t> Values(int protocol, int msgId) const {
    std::vector<uint32_t> out;
    for (const SRequest& r : SentRequests(port, protocol, msgId)) {
      out.push_back(r.value);
    }
    return out;
  }

  CRecordingITFinish finish;
  std::vector<uint8_t> buffer;
  std::vector<uint8_t> imageBytes;
  std::unique_ptr<COSImage> image;
  std::unique_ptr<CITProtocol> client;
};
