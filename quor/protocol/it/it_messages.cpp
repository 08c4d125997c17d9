/*
 * Builds the transfer protocol's messages, each bound to the protocol object passed in, and maps
 * message ids to class names. That binding matters after construction too: one message asks its
 * protocol object for the version while its fields are being walked.
 */
#include "quor/protocol/it/it_messages.h"

namespace Quor::Protocol::IT {

// The fields of each message are listed in it_messages.h (Fields).

CQryInfo::CQryInfo(CITBase* protocol) : CFieldMessage(protocol) {}
CReqReset::CReqReset(CITBase* protocol) : CFieldMessage(protocol) {}
CReqUpdRefChecksum::CReqUpdRefChecksum(CITBase* protocol) : CFieldMessage(protocol) {}
CRpyInfo::CRpyInfo(CITBase* protocol) : CFieldMessage(protocol) {}
CReqXfrBegin::CReqXfrBegin(CITBase* protocol) : CFieldMessage(protocol) {}
// The six acknowledgements share this one Fields, so the id is stored per object: CAckErase passes
// 9, CAckReset 11.
CAckBase::CAckBase(CITBase* protocol, int msgId) : CFieldMessage(protocol), m_msgId(msgId) {}
CReqXfrData::CReqXfrData(CITBase* protocol) : CFieldMessage(protocol) {}
CReqXfrEnd::CReqXfrEnd(CITBase* protocol) : CFieldMessage(protocol) {}
CReqErase::CReqErase(CITBase* protocol) : CFieldMessage(protocol) {}
CReqChecksum::CReqChecksum(CITBase* protocol) : CFieldMessage(protocol) {}
CRpyChecksum::CRpyChecksum(CITBase* protocol) : CFieldMessage(protocol) {}
CReqMemDump::CReqMemDump(CITBase* protocol) : CFieldMessage(protocol) {}
CAckMemDump::CAckMemDump(CITBase* protocol) : CFieldMessage(protocol) {}
CReqMemWrite::CReqMemWrite(CITBase* protocol) : CFieldMessage(protocol) {}
CAckMemWrite::CAckMemWrite(CITBase* protocol) : CFieldMessage(protocol) {}

// Both ends must agree on this answer: a version 0 object reading a version 1 frame would take
// word4 for the length.
bool CReqMemWrite::HasWord4() const { return GetProtocol()->GetVersion() >= 1; }

// The name is the class's own, spelled once: the case label and the text come from it.
#define MESSAGE_NAME(Msg) \
  case Msg::kMsgId: return #Msg

// Returns string literals, so the caller frees nothing. Two messages with the same id would not
// compile.
const char* MessageName(int msgId) {
  switch (msgId) {
    MESSAGE_NAME(CQryInfo);
    MESSAGE_NAME(CRpyInfo);
    MESSAGE_NAME(CReqXfrBegin);
    MESSAGE_NAME(CAckXfrBegin);
    MESSAGE_NAME(CReqXfrData);
    MESSAGE_NAME(CAckXfrData);
    MESSAGE_NAME(CReqXfrEnd);
    MESSAGE_NAME(CAckXfrEnd);
    MESSAGE_NAME(CReqErase);
    MESSAGE_NAME(CAckErase);
    MESSAGE_NAME(CReqReset);
    MESSAGE_NAME(CAckReset);
    MESSAGE_NAME(CReqChecksum);
    MESSAGE_NAME(CRpyChecksum);
    MESSAGE_NAME(CReqMemDump);
    MESSAGE_NAME(CAckMemDump);
    MESSAGE_NAME(CReqMemWrite);
    MESSAGE_NAME(CAckMemWrite);
    MESSAGE_NAME(CReqUpdRefChecksum);
    MESSAGE_NAME(CAckUpdRefChecksum);
    // Ids 0 to 19 all have a case, so only negative ids and those from 20 up get here.
    default: return nullptr;
  }
}

#undef MESSAGE_NAME

}  // namespace Quor::Protocol::IT
