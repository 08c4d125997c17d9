/*
 * Turns a received frame into a typed message and calls the CITBase handler for its id. OnMessage
 * filters by version and picks the handler; Deliver decodes the payload and makes the call.
 * Ignored frames return 0, as handled ones do, while a failed decode returns kStatusBufferSize.
 */
#include "quor/protocol/it/it_base.h"

#include "quor/port/status.h"

namespace Quor::Protocol::IT {

using Quor::Port::CMsgBuffer;
using Quor::Port::CMsgHeader;

namespace {

// Decodes the message on the stack and hands it to its handler; a frame outside the format
// reaches no handler.
template <class Msg>
int Deliver(CITBase* base, CMsgBuffer& buffer, void (CITBase::*handler)(Msg&)) {
  // The message is destroyed after the handler returns, when base may already be gone, so its
  // destructor must not use base. A handler that needs the contents later has to copy them.
  Msg msg(base);
  if (msg.Decode(buffer) == 0) return Quor::Port::kStatusBufferSize;
  (base->*handler)(msg);
  return Quor::Port::kStatusOK;  // the handler may have deleted base: touch nothing of it
}

}  // namespace

// This version goes into the headers of sent frames; received ones are judged by AcceptsVersion
// instead.
CITBase::CITBase(Quor::Port::CPortBase* port, int version) : CProtocolBase(port, version) {}

int CITBase::OnMessage(CMsgBuffer& buffer, const CMsgHeader& header) {
  // Tested before decoding, so a payload of an unaccepted version is never parsed.
  if (!AcceptsVersion(header.version)) return Quor::Port::kStatusOK;
  switch (header.msgId) {
    // Deliver deduces the message type from the handler's parameter, not from the case label.
    // Label and handler must therefore name the same message: a mismatched pair would still
    // compile and decode the payload with the wrong fields.
    case CQryInfo::kMsgId: return Deliver(this, buffer, &CITBase::OnQryInfo);
    case CRpyInfo::kMsgId: return Deliver(this, buffer, &CITBase::OnRpyInfo);
    case CReqXfrBegin::kMsgId: return Deliver(this, buffer, &CITBase::OnReqXfrBegin);
    case CAckXfrBegin::kMsgId: return Deliver(this, buffer, &CITBase::OnAckXfrBegin);
    case CReqXfrData::kMsgId: return Deliver(this, buffer, &CITBase::OnReqXfrData);
    case CAckXfrData::kMsgId: return Deliver(this, buffer, &CITBase::OnAckXfrData);
    case CReqXfrEnd::kMsgId: return Deliver(this, buffer, &CITBase::OnReqXfrEnd);
    case CAckXfrEnd::kMsgId: return Deliver(this, buffer, &CITBase::OnAckXfrEnd);
    case CReqErase::kMsgId: return Deliver(this, buffer, &CITBase::OnReqErase);
    case CAckErase::kMsgId: return Deliver(this, buffer, &CITBase::OnAckErase);
    case CReqReset::kMsgId: return Deliver(this, buffer, &CITBase::OnReqReset);
    case CAckReset::kMsgId: return Deliver(this, buffer, &CITBase::OnAckReset);
    case CReqChecksum::kMsgId: return Deliver(this, buffer, &CITBase::OnReqChecksum);
    case CRpyChecksum::kMsgId: return Deliver(this, buffer, &CITBase::OnRpyChecksum);
    case CReqMemDump::kMsgId: return Deliver(this, buffer, &CITBase::OnReqMemDump);
    case CAckMemDump::kMsgId: return Deliver(this, buffer, &CITBase::OnAckMemDump);
    case CReqMemWrite::kMsgId: return Deliver(this, buffer, &CITBase::OnReqMemWrite);
    case CAckMemWrite::kMsgId: return Deliver(this, buffer, &CITBase::OnAckMemWrite);
    case CReqUpdRefChecksum::kMsgId: return Deliver(this, buffer, &CITBase::OnReqUpdRefChecksum);
    case CAckUpdRefChecksum::kMsgId: return Deliver(this, buffer, &CITBase::OnAckUpdRefChecksum);
    // An unknown id counts as ignored, not as an error, so the port's Receive returns 0 for it.
    default: return Quor::Port::kStatusOK;
  }
}

}  // namespace Quor::Protocol::IT
