#include "sim/sim_port.h"

#include "quor/port/status.h"

namespace Sim {

int CSimPort::Send(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer& buffer) {
  const uint32_t length = buffer.GetBitPos() / 8;
  if (length == 0 || length > buffer.GetCapacity() / 8) return Quor::Port::kStatusSendFailed;
  m_sink(buffer.GetData(), length);
  return Quor::Port::kStatusOK;
}

std::string CSimPort::GetPortErrorText(int status) const {
  switch (status) {
    case Quor::Port::kStatusOK: return "OK";
    case Quor::Port::kStatusMidiError: return "MIDI Error";
    case Quor::Port::kStatusNotMorvek: return "Not a Morvek MIDI Message";
    case Quor::Port::kStatusUnknownMidiMessage: return "Unknown MIDI Message";
    default: return "Unknown MIDI Error";
  }
}

}  // namespace Sim
