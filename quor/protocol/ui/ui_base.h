#pragma once
// The display protocol's handler base: decodes every received display frame and hands the
// message to one handler per message id.

#include "quor/port/protocol_base.h"
#include "quor/protocol/ui/ui_messages.h"

namespace Quor::Port {
class CPortBase;
}

namespace Quor::Protocol::UI {

class CUIBase : public Quor::Port::CProtocolBase {
public:
  explicit CUIBase(Quor::Port::CPortBase* port);

  // Called by the port inside Receive. A version other than 1 or a message id above 7 is
  // ignored (0). A frame too short for its message's fields is dropped: kStatusBufferSize, and
  // no handler is called. Otherwise the handler runs and the result is 0.
  int OnMessage(Quor::Port::CMsgBuffer& buffer, const Quor::Port::CMsgHeader& header) override;
  int GetProtocolId() const override { return kUIProtocolId; }

  // Handlers: called from OnMessage, i.e. inside the port's Receive on the thread that
  // delivers received frames (the GUI thread in this system). The message lives only until
  // the handler returns. A handler may send, and may unregister or even delete this object:
  // nothing of it is touched after the handler returns.
  virtual void OnReqProgress(CReqProgress& msg) = 0;
  virtual void OnReqText(CReqText& msg) = 0;
  virtual void OnQryInfo(CQryInfo& msg) = 0;
  virtual void OnReqEnd(CReqEnd& msg) = 0;
  virtual void OnReqBegin(CReqBegin& msg) = 0;
  virtual void OnRpyInfo(CRpyInfo& msg) = 0;
  virtual void OnAckEnd(CAckEnd& msg) = 0;
  virtual void OnAckBegin(CAckBegin& msg) = 0;
};

}  // namespace Quor::Protocol::UI
