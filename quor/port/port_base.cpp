/*
 * Wraps outgoing messages in System Exclusive frames, and checks incoming frames before handing
 * them to the handler whose protocol number they carry. The handler table has no null entries: a
 * free slot holds the shared placeholder, so dispatch calls through it without a test. Receive
 * stores the header fields in m_lastHeader, from which ReadHeader answers while the handler
 * decodes. On sending, WriteHeader, the payload and WriteTrailer must follow in that order,
 * because the trailer's checksum covers the bytes written before it.
 */
#include "quor/port/port_base.h"

#include "quor/port/checksum.h"
#include "quor/port/protocol_base.h"

namespace Quor::Port {

const char* GetLayerStatusText(int status) {
  switch (status) {
    case kStatusPortFailure: return "Port failure";
    case kStatusCrcError: return "Message CRC error";
    case kStatusBufferSize: return "Buffer size error";
    case kStatusUnknownProtocol: return "Unknown protocol";
    case kStatusUnregisteredProtocol: return "Unregistered protocol";
    case kStatusSendFailed: return "Send failed";
    case kStatusUnknownMessage: return "Unknown message";
    default: return nullptr;
  }
}

const char* GetMIDIPortStatusText(int status) {
  switch (status) {
    case kStatusOK: return "OK";
    case kStatusMidiError: return "MIDI Error";
    case kStatusNotMorvek: return "Not a Morvek MIDI Message";
    case kStatusUnknownMidiMessage: return "Unknown MIDI Message";
    default: return "Unknown MIDI Error";
  }
}

namespace {

// The protocol number indexes m_handlers directly, so both ends of the range are tested; 15 is the
// first number refused.
bool ValidSlot(const CProtocolBase* handler) {
  if (handler == nullptr) return false;
  const int id = handler->GetProtocolId();
  return id >= 0 && id < kProtocolSlots;
}

}  // namespace

CPortBase::CPortBase() {
  for (auto& slot : m_handlers) slot = CProtocolDummy::Instance();
}

int CPortBase::RegisterProtocol(CProtocolBase* handler) {
  if (!ValidSlot(handler)) return -1;
  const int id = handler->GetProtocolId();
  m_handlers[id] = handler;
  return id;
}

int CPortBase::UnregisterProtocol(CProtocolBase* handler) {
  if (!ValidSlot(handler)) return -1;
  const int id = handler->GetProtocolId();
  if (m_handlers[id] == handler) m_handlers[id] = CProtocolDummy::Instance();
  return id;
}

std::string CPortBase::GetErrorText(int status) const {
  if (const char* text = GetLayerStatusText(status)) return text;
  return GetPortErrorText(status);
}

CPortMIDIBase::CPortMIDIBase(uint8_t deviceByte) : m_deviceByte(deviceByte) {}

int CPortMIDIBase::Receive(CMsgBuffer& buffer) {
  // Capacity is counted in bits: 72 / 8 = 9 bytes is the shortest frame accepted. The minimum also
  // keeps the unsigned length - 2 below from wrapping round.
  const uint32_t length = buffer.GetCapacity() / 8;
  if (length < kMinFrameSize) return kStatusBufferSize;

  // Seven byte reads from here bring the position to bit 56, where the payload starts and the
  // handler's decoding goes on.
  buffer.SetBitPos(0);
  buffer.ReadByte();  // 0xF0, not checked
  if (buffer.ReadByte() != kManufacturerId) return kStatusNotMorvek;
  buffer.ReadByte();  // 0x7F, not checked
  buffer.ReadByte();  // device byte, not checked
  const int protocol = buffer.ReadByte();
  const int version = buffer.ReadByte();
  const int msgId = buffer.ReadByte();

  // The checksum byte is found by the frame's length, not by parsing the payload.
  const uint32_t received = buffer.ReadBitsAt((length - 2) * 8, 8);
  // In a 9-byte frame this covers the seven header bytes, and the result is compared with the byte
  // at index 7.
  const uint32_t expected = FrameCheck(buffer.GetData(), length - 2);
  if (received != expected) return kStatusCrcError;
  if (protocol >= kProtocolSlots) return kStatusUnknownProtocol;

  m_lastHeader.protocol = protocol;
  m_lastHeader.version = version;
  m_lastHeader.msgId = msgId;
  m_lastHeader.packed = true;
  // A 27-byte frame, for example, carries 27 - 9 = 18 payload bytes.
  m_lastHeader.payloadLength = static_cast<int32_t>(length - kMinFrameSize);
  // A copy: the handler may cause another frame to arrive at this port before it returns.
  const CMsgHeader header = m_lastHeader;
  return m_handlers[protocol]->OnMessage(buffer, header);
}

// Neither the handler nor the message id is compared with the stored header. A nested Receive
// overwrites that header, so it describes the current message only until the handler causes
// another frame to arrive.
void CPortMIDIBase::ReadHeader(CProtocolBase*, CMsgBuffer&, int, CMsgHeader* header) {
  // Receive has already consumed the header bytes.
  if (header != nullptr) *header = m_lastHeader;
}

void CPortMIDIBase::WriteHeader(CProtocolBase* handler, CMsgBuffer& buffer, int msgId, bool* packed) {
  const uint8_t protocol = static_cast<uint8_t>(handler->GetProtocolId());
  const uint8_t version = static_cast<uint8_t>(handler->GetVersion() & 0xFF);
  const uint8_t id = static_cast<uint8_t>(msgId & 0xFF);
  // A header byte of 0x80 or more would end the System Exclusive message early: not sent.
  if (((m_deviceByte | protocol | version | id) & 0x80) != 0) buffer.SetBad();
  buffer.WriteByte(0xF0);
  buffer.WriteByte(kManufacturerId);
  buffer.WriteByte(0x7F);
  buffer.WriteByte(m_deviceByte);
  buffer.WriteByte(protocol);
  buffer.WriteByte(version);
  buffer.WriteByte(id);
  // Tells the encoder to write its fields in the 7-bit form.
  if (packed != nullptr) *packed = true;
}

void CPortMIDIBase::ReadTrailer(CProtocolBase*, CMsgBuffer& buffer) {
  // Checksum and end byte; the checksum was checked by Receive.
  buffer.ReadByte();
  buffer.ReadByte();
}

void CPortMIDIBase::WriteTrailer(CProtocolBase*, CMsgBuffer& buffer) {
  // The checksum needs whole bytes that lie inside the buffer. A position of 60 bits is refused,
  // since 60 % 8 = 4.
  if (buffer.GetBitPos() % 8 != 0 || buffer.GetBitPos() > buffer.GetCapacity()) {
    buffer.SetBad();
    return;
  }
  // The checksum is computed before its own byte is written, so it covers only what precedes it:
  // 56 / 8 = 7 bytes when the payload is empty.
  buffer.WriteByte(FrameCheck(buffer.GetData(), buffer.GetBitPos() / 8));
  buffer.WriteByte(0xF7);
}

}  // namespace Quor::Port
