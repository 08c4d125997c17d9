#include "quor/protocol/ui/ui_messages.h"

#include "quor/port/field_codec.h"

namespace Quor::Protocol::UI {

using namespace Quor::Port;

namespace {

uint32_t AsU32(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// The packing flag is asked for only to know whether the port is 7-bit: the bytes written do
// not depend on it, but on a 7-bit port a byte of 0x80 or more must not be sent.

// ---- messages without fields ----

CReqBegin::CReqBegin(CUIBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqBegin::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CReqBegin::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

CReqEnd::CReqEnd(CUIBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqEnd::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CReqEnd::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

CQryInfo::CQryInfo(CUIBase* protocol) : CMsgBase(protocol) {}

uint32_t CQryInfo::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CQryInfo::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

// ---- acknowledgements ----

CAckBegin::CAckBegin(CUIBase* protocol) : CMsgBase(protocol) {}

uint32_t CAckBegin::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteU32Field(buffer, AsU32(status), packed);
  return EndEncode(buffer);
}

uint32_t CAckBegin::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  status = static_cast<int32_t>(buffer.ReadU32());
  return EndDecode(buffer);
}

CAckEnd::CAckEnd(CUIBase* protocol) : CMsgBase(protocol) {}

uint32_t CAckEnd::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteU32Field(buffer, AsU32(status), packed);
  return EndEncode(buffer);
}

uint32_t CAckEnd::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  status = static_cast<int32_t>(buffer.ReadU32());
  return EndDecode(buffer);
}

// ---- CRpyInfo ----

CRpyInfo::CRpyInfo(CUIBase* protocol) : CMsgBase(protocol) {}

uint32_t CRpyInfo::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteU32Field(buffer, AsU32(status), packed);
  WriteByteField(buffer, AsU32(count), packed);
  const int elementCount = count < 0 ? 0 : (count < kMaxElements ? count : kMaxElements);
  for (int i = 0; i < elementCount; ++i) {
    WriteByteField(buffer, AsU32(elements[i].first), packed);
    WriteByteField(buffer, AsU32(elements[i].second), packed);
    WriteByteField(buffer, AsU32(elements[i].third), packed);
  }
  return EndEncode(buffer);
}

uint32_t CRpyInfo::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  status = static_cast<int32_t>(buffer.ReadU32());
  const int announced = buffer.ReadByte();
  count = announced < kMaxElements ? announced : kMaxElements;
  for (int i = 0; i < count; ++i) {
    elements[i].first = buffer.ReadByte();
    elements[i].second = buffer.ReadByte();
    elements[i].third = buffer.ReadByte();
  }
  return EndDecode(buffer);
}

// ---- CReqText ----

CReqText::CReqText(CUIBase* protocol) : CMsgBase(protocol) {}

void CReqText::SetText(const char* value) {
  int i = 0;
  for (; value != nullptr && i < kTextSize && value[i] != '\0'; ++i) text[i] = value[i];
  for (; i < kTextSize; ++i) text[i] = '\0';
}

uint32_t CReqText::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByteField(buffer, AsU32(element), packed);
  WriteByteField(buffer, AsU32(param1), packed);
  WriteByteField(buffer, AsU32(param2), packed);
  uint32_t n = 0;
  while (n < static_cast<uint32_t>(kTextSize) && text[n] != '\0') ++n;
  buffer.WriteU32(n);
  for (uint32_t i = 0; i < n; ++i) WriteByteField(buffer, static_cast<uint8_t>(text[i]), packed);
  return EndEncode(buffer);
}

uint32_t CReqText::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  element = buffer.ReadByte();
  param1 = buffer.ReadByte();
  param2 = buffer.ReadByte();
  const uint32_t n = buffer.ReadU32();
  // Characters after the 32nd are not read; the trailer read steps over them unchecked.
  const uint32_t kept = n < static_cast<uint32_t>(kMaxReceivedText) ? n : kMaxReceivedText;
  for (uint32_t i = 0; i < kept; ++i) text[i] = static_cast<char>(buffer.ReadByte());
  text[buffer.good() ? kept : 0] = '\0';
  return EndDecode(buffer);
}

// ---- CReqProgress ----

CReqProgress::CReqProgress(CUIBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqProgress::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByteField(buffer, AsU32(element), packed);
  WriteByteField(buffer, AsU32(param1), packed);
  WriteByteField(buffer, AsU32(param2), packed);
  WriteByteField(buffer, AsU32(value), packed);
  return EndEncode(buffer);
}

uint32_t CReqProgress::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  element = buffer.ReadByte();
  param1 = buffer.ReadByte();
  param2 = buffer.ReadByte();
  value = buffer.ReadByte();
  return EndDecode(buffer);
}

}  // namespace Quor::Protocol::UI
