#pragma once
// The instrument's side of the display protocol, answered in update mode while it offers the
// display in version 1: its elements, the take-over and hand-back, texts and progress values.

#include "quor/protocol/ui/ui_base.h"

namespace Sim {

class ISimContext;

class CSimUI : public Quor::Protocol::UI::CUIBase {
public:
  CSimUI(ISimContext& context, Quor::Port::CPortBase* port) : CUIBase(port), m_context(context) {}

  // Requests, called inside the instrument's ReceiveFrame.
  void OnReqProgress(Quor::Protocol::UI::CReqProgress& msg) override;
  void OnReqText(Quor::Protocol::UI::CReqText& msg) override;
  void OnQryInfo(Quor::Protocol::UI::CQryInfo& msg) override;
  void OnReqEnd(Quor::Protocol::UI::CReqEnd& msg) override;
  void OnReqBegin(Quor::Protocol::UI::CReqBegin& msg) override;
  // Replies: the instrument sends these, so one arriving is logged and ignored.
  void OnRpyInfo(Quor::Protocol::UI::CRpyInfo& msg) override;
  void OnAckEnd(Quor::Protocol::UI::CAckEnd& msg) override;
  void OnAckBegin(Quor::Protocol::UI::CAckBegin& msg) override;

private:
  // False (and logged) outside update mode or when the display is not offered in version 1.
  bool Offered(const char* request);
  bool Reply(Quor::Port::CMsgBase& msg);
  // Counts a violation when the tool has not taken the display over.
  void CheckTakenOver();

  ISimContext& m_context;
};

}  // namespace Sim
