#include "quor/protocol/ctrl/ctrl_messages.h"

#include "quor/port/field_codec.h"

namespace Quor::Protocol::Ctrl {

using namespace Quor::Port;

// ---- CQryVersion ----

CQryVersion::CQryVersion(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CQryVersion::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CQryVersion::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

// ---- CRpyVersion ----

CRpyVersion::CRpyVersion(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CRpyVersion::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByte7(buffer, info1, packed);
  WriteByte7(buffer, info2, packed);
  WriteField16(buffer, info3, packed);
  WriteByte7(buffer, static_cast<uint32_t>(running), packed);
  WriteByte7(buffer, static_cast<uint32_t>(info4), packed);
  WriteField16(buffer, version, packed);
  WriteField16(buffer, build, packed);
  WriteField32(buffer, info5, packed);
  return EndEncode(buffer);
}

uint32_t CRpyVersion::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  info1 = buffer.ReadByte();
  info2 = buffer.ReadByte();
  info3 = ReadField16(buffer, header.packed);
  running = buffer.ReadByte();
  info4 = buffer.ReadByte();
  version = ReadField16(buffer, header.packed);
  build = ReadField16(buffer, header.packed);
  info5 = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CQryProtocol ----

CQryProtocol::CQryProtocol(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CQryProtocol::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CQryProtocol::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

// ---- CRpyProtocol ----

CRpyProtocol::CRpyProtocol(CCtrlBase* protocol) : CMsgBase(protocol) { Clear(); }

void CRpyProtocol::Clear() {
  for (int p = 0; p < kProtocols; ++p) {
    m_supported[p] = false;
    m_version[p] = 0;
  }
}

void CRpyProtocol::SetProtocol(int p, int version) {
  if (p < 0 || p >= kProtocols) return;
  m_supported[p] = true;
  m_version[p] = version;
}

uint32_t CRpyProtocol::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  // The count goes in front of the pairs; it is filled in once they are written.
  const uint32_t countAt = buffer.GetBitPos();
  buffer.WriteByte(0);
  uint32_t count = 0;
  for (int p = 0; p < kProtocols; ++p) {
    if (!m_supported[p]) continue;
    buffer.WriteByte(static_cast<uint8_t>(p));
    WriteByteField(buffer, static_cast<uint32_t>(m_version[p]) & 0xFF, packed);
    ++count;
  }
  buffer.WriteBitsAt(countAt, count, 8);
  return EndEncode(buffer);
}

uint32_t CRpyProtocol::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  for (bool& flag : m_supported) flag = false;  // the versions stay as they were
  const unsigned count = buffer.ReadByte();
  for (unsigned i = 0; i < count && buffer.good(); ++i) {
    const unsigned p = buffer.ReadByte();
    const uint8_t version = buffer.ReadByte();
    if (!buffer.good() || p >= static_cast<unsigned>(kProtocols)) continue;
    m_supported[p] = true;
    m_version[p] = version;
  }
  return EndDecode(buffer);
}

// ---- CReqReboot ----

CReqReboot::CReqReboot(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqReboot::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByte7(buffer, static_cast<uint32_t>(target), packed);
  return EndEncode(buffer);
}

uint32_t CReqReboot::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  target = buffer.ReadByte();
  return EndDecode(buffer);
}

// ---- CReqBoot ----

CReqBoot::CReqBoot(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqBoot::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField32(buffer, value, packed);
  return EndEncode(buffer);
}

uint32_t CReqBoot::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  value = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CQryVersionSpec ----

CQryVersionSpec::CQryVersionSpec(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CQryVersionSpec::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByteField(buffer, static_cast<uint32_t>(target), packed);
  return EndEncode(buffer);
}

uint32_t CQryVersionSpec::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  target = buffer.ReadByte();
  return EndDecode(buffer);
}

// ---- CRpyVersionSpec ----

CRpyVersionSpec::CRpyVersionSpec(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CRpyVersionSpec::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByteField(buffer, static_cast<uint32_t>(target), packed);
  WriteField16(buffer, version, packed);
  WriteField16(buffer, build, packed);
  return EndEncode(buffer);
}

uint32_t CRpyVersionSpec::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  target = buffer.ReadByte();
  version = ReadField16(buffer, header.packed);
  build = ReadField16(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CReqSetSerial ----

CReqSetSerial::CReqSetSerial(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqSetSerial::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField32(buffer, serial, packed);
  return EndEncode(buffer);
}

uint32_t CReqSetSerial::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  serial = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CAckSetSerial ----

CAckSetSerial::CAckSetSerial(CCtrlBase* protocol) : CMsgBase(protocol) {}

uint32_t CAckSetSerial::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByteField(buffer, static_cast<uint32_t>(status), packed);
  return EndEncode(buffer);
}

uint32_t CAckSetSerial::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  status = buffer.ReadByte();
  return EndDecode(buffer);
}

}  // namespace Quor::Protocol::Ctrl
