#pragma once
// The image transfer protocol's handler base: decodes every received image transfer frame and
// hands the message to one handler per message id. The same base serves the tool (which acts
// on the replies) and an instrument-side implementation (which acts on the requests).

#include "quor/port/protocol_base.h"
#include "quor/protocol/it/it_messages.h"

namespace Quor::Port {
class CPortBase;
}

namespace Quor::Protocol::IT {

class CITBase : public Quor::Port::CProtocolBase {
public:
  // version: the protocol version of every frame this object sends (the transfer client: 1).
  CITBase(Quor::Port::CPortBase* port, int version);

  // Called by the port inside Receive. A version other than 0, 1 or 2 or a message id above
  // 19 is ignored (0). A frame outside the format (too short for its fields, a block count
  // above 16, a byte string longer than 1024 bytes or than what arrived) is dropped:
  // kStatusBufferSize, and no handler is called. Otherwise the handler runs and the result is 0.
  int OnMessage(Quor::Port::CMsgBuffer& buffer, const Quor::Port::CMsgHeader& header) override;
  int GetProtocolId() const override { return kITProtocolId; }

  // Handlers: called from OnMessage, i.e. inside the port's Receive on the thread that
  // delivers received frames (the GUI thread in this system). The message, and the bytes a
  // byte string points to, live only until the handler returns (copy what you keep). A
  // handler may send, and may unregister or even delete this object: nothing of it is touched
  // after the handler returns. Requests first, then replies, each in descending message id.
  virtual void OnReqUpdRefChecksum(CReqUpdRefChecksum& msg) = 0;
  virtual void OnReqChecksum(CReqChecksum& msg) = 0;
  virtual void OnReqMemWrite(CReqMemWrite& msg) = 0;
  virtual void OnReqMemDump(CReqMemDump& msg) = 0;
  virtual void OnReqReset(CReqReset& msg) = 0;
  virtual void OnReqErase(CReqErase& msg) = 0;
  virtual void OnReqXfrEnd(CReqXfrEnd& msg) = 0;
  virtual void OnReqXfrData(CReqXfrData& msg) = 0;
  virtual void OnReqXfrBegin(CReqXfrBegin& msg) = 0;
  virtual void OnQryInfo(CQryInfo& msg) = 0;
  virtual void OnAckUpdRefChecksum(CAckUpdRefChecksum& msg) = 0;
  virtual void OnRpyChecksum(CRpyChecksum& msg) = 0;
  virtual void OnAckMemWrite(CAckMemWrite& msg) = 0;
  virtual void OnAckMemDump(CAckMemDump& msg) = 0;
  virtual void OnAckReset(CAckReset& msg) = 0;
  virtual void OnAckErase(CAckErase& msg) = 0;
  virtual void OnAckXfrEnd(CAckXfrEnd& msg) = 0;
  virtual void OnAckXfrData(CAckXfrData& msg) = 0;
  virtual void OnAckXfrBegin(CAckXfrBegin& msg) = 0;
  virtual void OnRpyInfo(CRpyInfo& msg) = 0;
};

}  // namespace Quor::Protocol::IT
