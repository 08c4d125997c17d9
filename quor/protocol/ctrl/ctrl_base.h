#pragma once
// The control protocol's handler base: decodes every received control frame and hands the
// message to one handler per message id.

#include "quor/port/protocol_base.h"
#include "quor/protocol/ctrl/ctrl_messages.h"

namespace Quor::Port {
class CPortBase;
}

namespace Quor::Protocol::Ctrl {

class CCtrlBase : public Quor::Port::CProtocolBase {
public:
  explicit CCtrlBase(Quor::Port::CPortBase* port);

  // Called by the port inside Receive. A version other than 0 or a message id above 9 is
  // ignored (0). A frame too short for its message's fields is dropped: kStatusBufferSize,
  // and no handler is called. Otherwise the matching handler runs and the result is 0.
  int OnMessage(Quor::Port::CMsgBuffer& buffer, const Quor::Port::CMsgHeader& header) override;
  int GetProtocolId() const override { return kCtrlProtocolId; }

  // Handlers: called from OnMessage, i.e. inside the port's Receive on the thread that
  // delivers received frames (the GUI thread in this system). The message lives only until
  // the handler returns. A handler may send, and may unregister or even delete this object:
  // nothing of it is touched after the handler returns.
  virtual void OnReqSetSerial(CReqSetSerial& msg) = 0;
  virtual void OnQryVersionSpec(CQryVersionSpec& msg) = 0;
  virtual void OnReqBoot(CReqBoot& msg) = 0;
  virtual void OnReqReboot(CReqReboot& msg) = 0;
  virtual void OnQryProtocol(CQryProtocol& msg) = 0;
  virtual void OnQryVersion(CQryVersion& msg) = 0;
  virtual void OnAckSetSerial(CAckSetSerial& msg) = 0;
  virtual void OnRpyVersionSpec(CRpyVersionSpec& msg) = 0;
  virtual void OnRpyProtocol(CRpyProtocol& msg) = 0;
  virtual void OnRpyVersion(CRpyVersion& msg) = 0;
};

}  // namespace Quor::Protocol::Ctrl
