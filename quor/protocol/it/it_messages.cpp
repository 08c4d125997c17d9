#include "quor/protocol/it/it_messages.h"

#include "quor/port/field_codec.h"

namespace Quor::Protocol::IT {

using namespace Quor::Port;

namespace {

// A byte string no receiver could hold, or one without its bytes, is not sent.
bool SendableString(uint32_t length, const uint8_t* data) {
  return length <= kMaxByteString && (length == 0 || data != nullptr);
}

}  // namespace

// ---- messages without fields ----

CQryInfo::CQryInfo(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CQryInfo::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CQryInfo::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

CReqReset::CReqReset(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqReset::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CReqReset::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

CReqUpdRefChecksum::CReqUpdRefChecksum(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqUpdRefChecksum::Encode(CMsgBuffer& buffer) { return EncodeHeaderOnly(buffer, kMsgId); }

uint32_t CReqUpdRefChecksum::Decode(CMsgBuffer& buffer) { return DecodeHeaderOnly(buffer, kMsgId); }

// ---- CRpyInfo ----

CRpyInfo::CRpyInfo(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CRpyInfo::Encode(CMsgBuffer& buffer) {
  for (const CBlock& block : blocks) {
    if (block.count > kMaxRegions) {
      buffer.SetBad();
      return 0;
    }
  }
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  for (const CBlock& block : blocks) {
    WriteField16(buffer, block.count, packed);
    for (int r = 0; r < block.count; ++r) {
      WriteField32(buffer, block.regions[r].word1, packed);
      WriteField32(buffer, block.regions[r].word2, packed);
      WriteField32(buffer, block.regions[r].word3, packed);
    }
  }
  return EndEncode(buffer);
}

uint32_t CRpyInfo::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  for (CBlock& block : blocks) {
    block.count = ReadField16(buffer, header.packed);
    // Regions beyond the kept ones are read over: the frame must still hold every one.
    for (int r = 0; r < block.count && buffer.good(); ++r) {
      CRegion overflow;
      CRegion& region = r < kMaxRegions ? block.regions[r] : overflow;
      region.word1 = ReadField32(buffer, header.packed);
      region.word2 = ReadField32(buffer, header.packed);
      region.word3 = ReadField32(buffer, header.packed);
    }
  }
  return EndDecode(buffer);
}

// ---- CReqXfrBegin ----

CReqXfrBegin::CReqXfrBegin(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqXfrBegin::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField16(buffer, word1, packed);
  WriteField16(buffer, word2, packed);
  WriteField32(buffer, address, packed);
  WriteField32(buffer, size, packed);
  return EndEncode(buffer);
}

uint32_t CReqXfrBegin::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  word1 = ReadField16(buffer, header.packed);
  word2 = ReadField16(buffer, header.packed);
  address = ReadField32(buffer, header.packed);
  size = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CAckBase ----

CAckBase::CAckBase(CITBase* protocol, int msgId) : CMsgBase(protocol), m_msgId(msgId) {}

uint32_t CAckBase::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, m_msgId, &packed);
  WriteField16(buffer, status, packed);
  return EndEncode(buffer);
}

uint32_t CAckBase::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, m_msgId, &header);
  status = ReadField16(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CReqXfrData ----

CReqXfrData::CReqXfrData(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqXfrData::Encode(CMsgBuffer& buffer) {
  if (!SendableString(length, data)) {
    buffer.SetBad();
    return 0;
  }
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField32(buffer, length, packed);
  WritePackedBytes(buffer, data, length, packed);
  return EndEncode(buffer);
}

uint32_t CReqXfrData::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  length = ReadField32(buffer, header.packed);
  data = ReadPackedBytes(buffer, length, header.packed);
  return EndDecode(buffer);
}

// ---- CReqXfrEnd ----

CReqXfrEnd::CReqXfrEnd(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqXfrEnd::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField16(buffer, checksum, packed);
  return EndEncode(buffer);
}

uint32_t CReqXfrEnd::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  checksum = ReadField16(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CReqErase ----

CReqErase::CReqErase(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqErase::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField16(buffer, word1, packed);
  WriteField16(buffer, word2, packed);
  WriteField32(buffer, block, packed);
  return EndEncode(buffer);
}

uint32_t CReqErase::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  word1 = ReadField16(buffer, header.packed);
  word2 = ReadField16(buffer, header.packed);
  block = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CReqChecksum ----

CReqChecksum::CReqChecksum(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqChecksum::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByteField(buffer, byte1, packed);
  WriteByteField(buffer, byte2, packed);
  WriteField32(buffer, word3, packed);
  WriteField32(buffer, word4, packed);
  return EndEncode(buffer);
}

uint32_t CReqChecksum::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  byte1 = buffer.ReadByte();
  byte2 = buffer.ReadByte();
  word3 = ReadField32(buffer, header.packed);
  word4 = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CRpyChecksum ----

CRpyChecksum::CRpyChecksum(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CRpyChecksum::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteByteField(buffer, byte1, packed);
  WriteField32(buffer, word2, packed);
  return EndEncode(buffer);
}

uint32_t CRpyChecksum::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  byte1 = buffer.ReadByte();
  word2 = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CReqMemDump ----

CReqMemDump::CReqMemDump(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CReqMemDump::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField16(buffer, word1, packed);
  WriteField16(buffer, word2, packed);
  WriteField32(buffer, word3, packed);
  WriteField32(buffer, word4, packed);
  return EndEncode(buffer);
}

uint32_t CReqMemDump::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  word1 = ReadField16(buffer, header.packed);
  word2 = ReadField16(buffer, header.packed);
  word3 = ReadField32(buffer, header.packed);
  word4 = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

// ---- CAckMemDump ----

CAckMemDump::CAckMemDump(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CAckMemDump::Encode(CMsgBuffer& buffer) {
  if (!SendableString(length, data)) {
    buffer.SetBad();
    return 0;
  }
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField16(buffer, word1, packed);
  WriteField32(buffer, length, packed);
  WritePackedBytes(buffer, data, length, packed);
  return EndEncode(buffer);
}

uint32_t CAckMemDump::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  word1 = ReadField16(buffer, header.packed);
  length = ReadField32(buffer, header.packed);
  data = ReadPackedBytes(buffer, length, header.packed);
  return EndDecode(buffer);
}

// ---- CReqMemWrite ----

CReqMemWrite::CReqMemWrite(CITBase* protocol) : CMsgBase(protocol) {}

bool CReqMemWrite::HasWord4() const { return GetProtocol()->GetVersion() >= 1; }

uint32_t CReqMemWrite::Encode(CMsgBuffer& buffer) {
  if (!SendableString(length, data)) {
    buffer.SetBad();
    return 0;
  }
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField16(buffer, word1, packed);
  WriteField16(buffer, word2, packed);
  WriteField32(buffer, word3, packed);
  if (HasWord4()) WriteField32(buffer, word4, packed);
  WriteField32(buffer, length, packed);
  WritePackedBytes(buffer, data, length, packed);
  return EndEncode(buffer);
}

uint32_t CReqMemWrite::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  word1 = ReadField16(buffer, header.packed);
  word2 = ReadField16(buffer, header.packed);
  word3 = ReadField32(buffer, header.packed);
  if (HasWord4()) word4 = ReadField32(buffer, header.packed);
  length = ReadField32(buffer, header.packed);
  data = ReadPackedBytes(buffer, length, header.packed);
  return EndDecode(buffer);
}

// ---- CAckMemWrite ----

CAckMemWrite::CAckMemWrite(CITBase* protocol) : CMsgBase(protocol) {}

uint32_t CAckMemWrite::Encode(CMsgBuffer& buffer) {
  bool packed = true;
  WriteHeader(buffer, kMsgId, &packed);
  WriteField16(buffer, word1, packed);
  WriteField32(buffer, word2, packed);
  return EndEncode(buffer);
}

uint32_t CAckMemWrite::Decode(CMsgBuffer& buffer) {
  CMsgHeader header;
  ReadHeader(buffer, kMsgId, &header);
  word1 = ReadField16(buffer, header.packed);
  word2 = ReadField32(buffer, header.packed);
  return EndDecode(buffer);
}

}  // namespace Quor::Protocol::IT
