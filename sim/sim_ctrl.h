#pragma once
// The instrument's side of the control protocol: versions, offered protocols and reboots,
// in its OS and in its update mode alike.

#include "quor/protocol/ctrl/ctrl_base.h"

namespace Sim {

class ISimContext;

class CSimCtrl : public Quor::Protocol::Ctrl::CCtrlBase {
public:
  CSimCtrl(ISimContext& context, Quor::Port::CPortBase* port) : CCtrlBase(port), m_context(context) {}

  // Requests, called inside the instrument's ReceiveFrame.
  void OnReqSetSerial(Quor::Protocol::Ctrl::CReqSetSerial& msg) override;
  void OnQryVersionSpec(Quor::Protocol::Ctrl::CQryVersionSpec& msg) override;
  void OnReqBoot(Quor::Protocol::Ctrl::CReqBoot& msg) override;
  void OnReqReboot(Quor::Protocol::Ctrl::CReqReboot& msg) override;
  void OnQryProtocol(Quor::Protocol::Ctrl::CQryProtocol& msg) override;
  void OnQryVersion(Quor::Protocol::Ctrl::CQryVersion& msg) override;
  // Replies: the instrument sends these, so one arriving is logged and ignored.
  void OnAckSetSerial(Quor::Protocol::Ctrl::CAckSetSerial& msg) override;
  void OnRpyVersionSpec(Quor::Protocol::Ctrl::CRpyVersionSpec& msg) override;
  void OnRpyProtocol(Quor::Protocol::Ctrl::CRpyProtocol& msg) override;
  void OnRpyVersion(Quor::Protocol::Ctrl::CRpyVersion& msg) override;

  uint32_t GetSerial() const { return m_serial; }

private:
  // Encodes and sends; false when the message did not encode.
  bool Reply(Quor::Port::CMsgBase& msg);
  void FillProtocols(Quor::Protocol::Ctrl::CRpyProtocol& reply) const;
  void FillVersion(Quor::Protocol::Ctrl::CRpyVersion& reply) const;

  ISimContext& m_context;
  uint32_t m_serial = 0;
};

}  // namespace Sim
