#pragma once
#include "quor/port/field_codec.h"
#include "quor/port/msg_buffer.h"
#include "quor/port/msg_header.h"
#include "quor/port/port_base.h"
#include "quor/port/protocol_base.h"

namespace Quor::Port {

// Base of every message class. Messages are short-lived stack objects: built with their
// protocol, encoded into the client's array and sent; or decoded in place from a received frame.
//
// Encode returns the frame length in bytes, or 0 when the message did not fit the buffer
// (nothing half-written may be sent). Decode returns the frame length, or 0 when the frame
// was too short for the message's fields or otherwise outside the format: the caller drops it.
// A client never sends a buffer whose Encode returned 0.
//
// A received frame is never read past its end: the fields must end at or before the checksum
// byte (byte L-2 of a frame of L bytes), a byte string may not be longer than the bytes that
// arrived, and nothing of this throws.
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

  // Closes an Encode: the trailer, then the frame length, or 0 when anything did not fit or a
  // field had a value the port's form cannot carry.
  uint32_t EndEncode(CMsgBuffer& buffer) {
    if (!buffer.good()) return 0;
    WriteTrailer(buffer);
    return buffer.good() ? buffer.GetBitPos() / 8 : 0;
  }

  // Closes a Decode: 0 when a field ran into the trailer or past the frame, else steps over
  // the trailer and returns the frame length.
  uint32_t EndDecode(CMsgBuffer& buffer) {
    const CPortBase* port = m_protocol->GetPort();
    const uint32_t trailerBits = (port != nullptr ? port->GetTrailerSize() : kTrailerSize) * 8;
    const uint32_t frameBits = buffer.GetCapacity() / 8 * 8;
    if (!buffer.good() || frameBits < trailerBits || buffer.GetBitPos() > frameBits - trailerBits) return 0;
    ReadTrailer(buffer);
    return buffer.good() ? buffer.GetBitPos() / 8 : 0;
  }

private:
  CProtocolBase* m_protocol;
};

// Base of a message that lists its fields once, in wire order, in a member
//   template <class Io> void Fields(Io& io)
// (field_codec.h): Encode runs it with a CFieldWriter, Decode with a CFieldReader. The id is
// TMsg::kMsgId, or what TMsg's own GetMsgId says when one class serves several ids.
template <class TMsg>
class CFieldMessage : public CMsgBase {
public:
  uint32_t Encode(CMsgBuffer& buffer) override {
    TMsg& message = static_cast<TMsg&>(*this);
    bool packed = true;
    WriteHeader(buffer, message.GetMsgId(), &packed);
    CFieldWriter writer(buffer, packed);
    message.Fields(writer);
    return EndEncode(buffer);
  }
  uint32_t Decode(CMsgBuffer& buffer) override {
    TMsg& message = static_cast<TMsg&>(*this);
    CMsgHeader header;
    ReadHeader(buffer, message.GetMsgId(), &header);
    CFieldReader reader(buffer, header.packed);
    message.Fields(reader);
    return EndDecode(buffer);
  }
  int GetMsgId() const { return TMsg::kMsgId; }

protected:
  explicit CFieldMessage(CProtocolBase* protocol) : CMsgBase(protocol) {}
  ~CFieldMessage() = default;
};

}  // namespace Quor::Port
