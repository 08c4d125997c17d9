#include "quor/protocol/it/it_messages.h"

namespace Quor::Protocol::IT {

// The fields of each message are listed in it_messages.h (Fields).

CQryInfo::CQryInfo(CITBase* protocol) : CFieldMessage(protocol) {}
CReqReset::CReqReset(CITBase* protocol) : CFieldMessage(protocol) {}
CReqUpdRefChecksum::CReqUpdRefChecksum(CITBase* protocol) : CFieldMessage(protocol) {}
CRpyInfo::CRpyInfo(CITBase* protocol) : CFieldMessage(protocol) {}
CReqXfrBegin::CReqXfrBegin(CITBase* protocol) : CFieldMessage(protocol) {}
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

bool CReqMemWrite::HasWord4() const { return GetProtocol()->GetVersion() >= 1; }

}  // namespace Quor::Protocol::IT
