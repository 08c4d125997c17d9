#include "quor/protocol/ui/ui_base.h"

#include "quor/port/status.h"

namespace Quor::Protocol::UI {

using Quor::Port::CMsgBuffer;
using Quor::Port::CMsgHeader;

namespace {

// Decodes the message on the stack and hands it to its handler; a frame too short for the
// fields reaches no handler.
template <class Msg>
int Deliver(CUIBase* base, CMsgBuffer& buffer, void (CUIBase::*handler)(Msg&)) {
  Msg msg(base);
  if (msg.Decode(buffer) == 0) return Quor::Port::kStatusBufferSize;
  (base->*handler)(msg);
  return Quor::Port::kStatusOK;  // the handler may have deleted base: touch nothing of it
}

}  // namespace

CUIBase::CUIBase(Quor::Port::CPortBase* port) : CProtocolBase(port, kUIVersion) {}

int CUIBase::OnMessage(CMsgBuffer& buffer, const CMsgHeader& header) {
  if (!AcceptsVersion(header.version)) return Quor::Port::kStatusOK;
  switch (header.msgId) {
    case CReqBegin::kMsgId: return Deliver(this, buffer, &CUIBase::OnReqBegin);
    case CAckBegin::kMsgId: return Deliver(this, buffer, &CUIBase::OnAckBegin);
    case CReqEnd::kMsgId: return Deliver(this, buffer, &CUIBase::OnReqEnd);
    case CAckEnd::kMsgId: return Deliver(this, buffer, &CUIBase::OnAckEnd);
    case CQryInfo::kMsgId: return Deliver(this, buffer, &CUIBase::OnQryInfo);
    case CRpyInfo::kMsgId: return Deliver(this, buffer, &CUIBase::OnRpyInfo);
    case CReqText::kMsgId: return Deliver(this, buffer, &CUIBase::OnReqText);
    case CReqProgress::kMsgId: return Deliver(this, buffer, &CUIBase::OnReqProgress);
    default: return Quor::Port::kStatusOK;
  }
}

}  // namespace Quor::Protocol::UI
