/*
 * Supplies the control messages' constructors, the hand-written coding of CRpyProtocol and the
 * lookup from message id to class name. CRpyProtocol holds a table indexed by protocol number but
 * travels as a count and pairs, so Encode skips unlisted entries and Decode refills the table.
 */
#include "quor/protocol/ctrl/ctrl_messages.h"

#include "quor/port/field_codec.h"

namespace Quor::Protocol::Ctrl {

using namespace Quor::Port;

CQryVersion::CQryVersion(CCtrlBase* protocol) : CFieldMessage(protocol) {}
CRpyVersion::CRpyVersion(CCtrlBase* protocol) : CFieldMessage(protocol) {}
CQryProtocol::CQryProtocol(CCtrlBase* protocol) : CFieldMessage(protocol) {}

// ---- CRpyProtocol ----

CRpyProtocol::CRpyProtocol(CCtrlBase* protocol) : CMsgBase(protocol) { Clear(); }

// The constructor relies on this, as the two arrays have no initialisers of their own.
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
  // Fills in the count at its saved position, ahead of the pairs. Protocols 2 and 7 at version 0
  // give the payload 02 02 00 07 00.
  buffer.WriteBitsAt(countAt, count, 8);
  return EndEncode(buffer);
}

uint32_t CRpyProtocol::Decode(CMsgBuffer& buffer) {
  ReadHeader(buffer, kMsgId, nullptr);
  // A version can therefore outlive its flag, so test IsSupported before relying on GetVersion.
  for (bool& flag : m_supported) flag = false;  // the versions stay as they were
  const unsigned count = buffer.ReadByte();
  // The count comes from the sender, so the loop also ends once a read has failed.
  for (unsigned i = 0; i < count && buffer.good(); ++i) {
    const unsigned p = buffer.ReadByte();
    const uint8_t version = buffer.ReadByte();
    // Both bytes of the pair are read before this test, which keeps the next pair aligned: after
    // 20, 1 is skipped, 7, 0 is still read correctly. If a number occurs twice, the later version
    // stays.
    if (!buffer.good() || p >= static_cast<unsigned>(kProtocols)) continue;
    m_supported[p] = true;
    m_version[p] = version;
  }
  return EndDecode(buffer);
}

CReqReboot::CReqReboot(CCtrlBase* protocol) : CFieldMessage(protocol) {}
CReqBoot::CReqBoot(CCtrlBase* protocol) : CFieldMessage(protocol) {}
CQryVersionSpec::CQryVersionSpec(CCtrlBase* protocol) : CFieldMessage(protocol) {}
CRpyVersionSpec::CRpyVersionSpec(CCtrlBase* protocol) : CFieldMessage(protocol) {}
CReqSetSerial::CReqSetSerial(CCtrlBase* protocol) : CFieldMessage(protocol) {}
CAckSetSerial::CAckSetSerial(CCtrlBase* protocol) : CFieldMessage(protocol) {}

// The name is the class's own, spelled once: the case label and the text come from it.
#define MESSAGE_NAME(Msg) \
  case Msg::kMsgId: return #Msg

// Two messages sharing an id would give duplicate case labels, which do not compile.
const char* MessageName(int msgId) {
  switch (msgId) {
    MESSAGE_NAME(CQryVersion);
    MESSAGE_NAME(CRpyVersion);
    MESSAGE_NAME(CQryProtocol);
    MESSAGE_NAME(CRpyProtocol);
    MESSAGE_NAME(CReqReboot);
    MESSAGE_NAME(CReqBoot);
    MESSAGE_NAME(CQryVersionSpec);
    MESSAGE_NAME(CRpyVersionSpec);
    MESSAGE_NAME(CReqSetSerial);
    MESSAGE_NAME(CAckSetSerial);
    default: return nullptr;
  }
}

#undef MESSAGE_NAME

}  // namespace Quor::Protocol::Ctrl
