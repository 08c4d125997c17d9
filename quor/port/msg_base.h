#pragma once
#include "quor/port/msg_buffer.h"
#include "quor/port/msg_header.h"
#include "quor/port/protocol_base.h"

namespace Quor::Port {

// Base of every message class. Messages are short-lived stack objects: built with their
// protocol, encoded into the client's array and sent; or decoded in place from a received frame.
//
// Encode returns the frame length in bytes, or 0 when the message did not fit the buffer
// (nothing half-written may be sent). Decode returns the frame length, or 0 when the frame
// was too short for the message's fields or otherwise outside the format: the caller drops it.
class CMsgBase {
public:
  explicit CMsgBase(CProtocolBase* protocol) : m_protocol(protocol) {}

  virtual uint32_t Encode(CMsgBuffer& buffer) = 0;
  virtual uint32_t Decode(CMsgBuffer& buffer) = 0;

  void WriteHeader(CMsgBuffer& buffer, int msgId, bool* packed) { m_protocol->WriteHeader(buffer, msgId, packed); }
  void WriteTrailer(CMsgBuffer& buffer) { m_protocol->WriteTrailer(buffer); }
  void ReadHeader(CMsgBuffer& buffer, int msgId, CMsgHeader* header) { m_protocol->ReadHeader(buffer, msgId, header); }
  void ReadTrailer(CMsgBuffer& buffer) { m_protocol->ReadTrailer(buffer); }
  CProtocolBase* GetProtocol() const { return m_protocol; }

protected:
  ~CMsgBase() = default;

private:
  CProtocolBase* m_protocol;
};

}  // namespace Quor::Port
