#pragma once
// The instrument's end of the System Exclusive port: the protocol layer's framing and
// dispatch, with every sent frame handed to the simulator core instead of a MIDI device.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "quor/port/port_base.h"

namespace Sim {

class CSimPort : public Quor::Port::CPortMIDIBase {
public:
  static constexpr uint32_t kMaxMessageSize = 1024;
  // Called inside Send, on the thread that runs the core, with the frame's bytes (valid only
  // during the call).
  using SendSink = std::function<void(const uint8_t* frame, size_t length)>;

  explicit CSimPort(SendSink sink) : CPortMIDIBase(0x7F), m_sink(std::move(sink)) {}

  int Send(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override;
  void SendSync(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override { Send(handler, buffer); }
  uint32_t GetMaxMessageSize() const override { return kMaxMessageSize; }
  std::string GetPortErrorText(int status) const override;

private:
  SendSink m_sink;
};

}  // namespace Sim
