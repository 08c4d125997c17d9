/*
 * Sends a frame to the sink only if its length fits the buffer, and words statuses as MIDI port
 * texts.
 */
#include "sim/sim_port.h"

#include "quor/port/status.h"

namespace Sim {

int CSimPort::Send(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer& buffer) {
  // Bits past the last whole byte are dropped: 20 bits give 2 bytes, and fewer than 8 give 0,
  // which fails below.
  const uint32_t length = buffer.GetBitPos() / 8;
  if (length == 0 || length > buffer.GetCapacity() / 8) return Quor::Port::kStatusSendFailed;
  m_sink(buffer.GetData(), length);
  return Quor::Port::kStatusOK;
}

std::string CSimPort::GetPortErrorText(int status) const { return Quor::Port::GetMIDIPortStatusText(status); }

}  // namespace Sim
