#include "quor/protocol/ctrl/ctrl_base.h"

#include "quor/port/status.h"

namespace Quor::Protocol::Ctrl {

using Quor::Port::CMsgBuffer;
using Quor::Port::CMsgHeader;

namespace {

// Decodes the message on the stack and hands it to its handler; a frame too short for the
// fields reaches no handler.
template <class Msg>
int Deliver(CCtrlBase* base, CMsgBuffer& buffer, void (CCtrlBase::*handler)(Msg&)) {
  Msg msg(base);
  if (msg.Decode(buffer) == 0) return Quor::Port::kStatusBufferSize;
  (base->*handler)(msg);
  return Quor::Port::kStatusOK;  // the handler may have deleted base: touch nothing of it
}

}  // namespace

CCtrlBase::CCtrlBase(Quor::Port::CPortBase* port) : CProtocolBase(port, kCtrlVersion) {}

int CCtrlBase::OnMessage(CMsgBuffer& buffer, const CMsgHeader& header) {
  if (!AcceptsVersion(header.version)) return Quor::Port::kStatusOK;
  switch (header.msgId) {
    case CQryVersion::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnQryVersion);
    case CRpyVersion::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnRpyVersion);
    case CQryProtocol::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnQryProtocol);
    case CRpyProtocol::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnRpyProtocol);
    case CReqReboot::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnReqReboot);
    case CReqBoot::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnReqBoot);
    case CQryVersionSpec::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnQryVersionSpec);
    case CRpyVersionSpec::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnRpyVersionSpec);
    case CReqSetSerial::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnReqSetSerial);
    case CAckSetSerial::kMsgId: return Deliver(this, buffer, &CCtrlBase::OnAckSetSerial);
    default: return Quor::Port::kStatusOK;
  }
}

}  // namespace Quor::Protocol::Ctrl
