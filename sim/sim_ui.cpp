/*
 * Answers the display requests the port layer dispatches here, holding no state beyond the context
 * reference. Each request handler first passes Offered, then calls BeginRequest, which returns the
 * fault to play for that kind of request, and only then touches the display. Query, begin and end
 * send one reply; text and progress send none, so their faults are discarded and mistakes show up
 * only as violations. A request turned away by Offered gets no reply and never reaches
 * BeginRequest.
 */
#include "sim/sim_ui.h"

#include <cstring>
#include <string>

#include "sim/sim_context.h"
#include "sim/sim_display.h"

namespace Sim {

using namespace Quor::Protocol::UI;

// The handlers ignore the result, so their log line is written even when SendReply returns false.
bool CSimUI::Reply(Quor::Port::CMsgBase& msg) { return m_context.SendReply(*this, msg); }

bool CSimUI::Offered(const char* request) {
  if (m_context.GetMode() == EMode::kUpdate && m_context.DisplayOffered()) return true;
  m_context.LogIgnored(std::string("ui ") + request +
                       (m_context.GetMode() == EMode::kOS ? ": the OS does not lend its display"
                                                          : ": the display is not offered in version 1"));
  return false;
}

void CSimUI::OnQryInfo(CQryInfo&) {
  if (!Offered("CQryInfo")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kUiInfo);
  // A wrong reply wins over a refusal here: it goes out with status 0 and returns before refusals
  // is counted.
  if (action.wrongReply) {
    CAckBegin wrong(this);
    wrong.status = 0;
    Reply(wrong);
    m_context.LogRequest("ui CQryInfo -> CAckBegin");
    return;
  }
  CRpyInfo reply(this);
  const std::vector<SDisplayElement>& elements = m_context.Display().GetElements();
  reply.status = action.nakStatus;
  reply.count = static_cast<int32_t>(elements.size());
  // The second bound keeps the writes inside the reply's fixed array. A refused query still
  // carries the element list beside its non-zero status.
  for (size_t i = 0; i < elements.size() && i < static_cast<size_t>(CRpyInfo::kMaxElements); ++i) {
    reply.elements[i].first = elements[i].first;
    reply.elements[i].second = elements[i].second;
    reply.elements[i].third = elements[i].third;
  }
  if (action.nakStatus != 0) ++m_context.Stats().refusals;
  Reply(reply);
  m_context.LogRequest("ui CQryInfo -> CRpyInfo status " + std::to_string(reply.status) + ", " +
                       std::to_string(reply.count) + " element(s)");
}

void CSimUI::OnReqBegin(CReqBegin&) {
  if (!Offered("CReqBegin")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kUiBegin);
  // The state changes before the reply is chosen, so with wrongReply and nakStatus 0 the display
  // is taken over although the host sees CAckEnd. With nakStatus 5 the display stays untouched,
  // refusals grows by one and the ack carries 5.
  if (action.nakStatus == 0)
    m_context.Display().Begin();
  else
    ++m_context.Stats().refusals;
  if (action.wrongReply) {
    CAckEnd wrong(this);
    wrong.status = 0;
    Reply(wrong);
    m_context.LogRequest("ui CReqBegin -> CAckEnd");
    return;
  }
  CAckBegin ack(this);
  ack.status = action.nakStatus;
  Reply(ack);
  m_context.LogRequest("ui CReqBegin -> CAckBegin status " + std::to_string(ack.status));
}

void CSimUI::OnReqEnd(CReqEnd&) {
  if (!Offered("CReqEnd")) return;
  const SFaultAction action = m_context.BeginRequest(ERequestKind::kUiEnd);
  // As in OnReqBegin, the hand-back takes effect even when the host is then sent the wrong ack.
  if (action.nakStatus == 0)
    m_context.Display().End();
  else
    ++m_context.Stats().refusals;
  if (action.wrongReply) {
    CAckBegin wrong(this);
    wrong.status = 0;
    Reply(wrong);
    m_context.LogRequest("ui CReqEnd -> CAckBegin");
    return;
  }
  CAckEnd ack(this);
  ack.status = action.nakStatus;
  Reply(ack);
  m_context.LogRequest("ui CReqEnd -> CAckEnd status " + std::to_string(ack.status));
}

// Only reports: the callers carry on and still pass the text or value to the display.
void CSimUI::CheckTakenOver() {
  switch (m_context.Display().GetHolder()) {
    case CSimDisplay::EHolder::kTool: break;
    case CSimDisplay::EHolder::kInstrument: m_context.Violation("the display was not taken over"); break;
    case CSimDisplay::EHolder::kHandedBack: m_context.Violation("the display was handed back"); break;
  }
}

void CSimUI::OnReqText(CReqText& msg) {
  if (!Offered("CReqText")) return;
  m_context.BeginRequest(ERequestKind::kUiText);
  CheckTakenOver();
  // The decoder keeps 32 characters whatever the length says: the length comes from the frame
  // (payload bytes 3 to 6, after element, param1 and param2).
  const uint8_t* frame = m_context.GetFrame();
  // Big-endian: bytes 00 00 00 28 announce 40 characters. A frame under 16 bytes counts as 0,
  // which avoids reading past its end and raises no length violation.
  const uint64_t announced =
      m_context.GetFrameLength() >= 7 + 7 + 2
          ? (uint64_t{frame[10]} << 24) | (uint64_t{frame[11]} << 16) | (uint64_t{frame[12]} << 8) | frame[13]
          : 0;
  if (announced > CSimDisplay::kMaxText)
    m_context.Violation("a text of " + std::to_string(announced) + " characters, longer than " +
                        std::to_string(CSimDisplay::kMaxText));
  // strnlen stops at the array's size, so a text that fills it without a terminator is not
  // overrun.
  const std::string text(msg.text, strnlen(msg.text, sizeof(msg.text)));
  const bool shown = m_context.Display().ShowText(msg.element, text);
  if (!shown) m_context.Violation("no element " + std::to_string(msg.element));
  m_context.LogRequest("ui CReqText element " + std::to_string(msg.element) + " \"" + text + "\"");
}

void CSimUI::OnReqProgress(CReqProgress& msg) {
  if (!Offered("CReqProgress")) return;
  m_context.BeginRequest(ERequestKind::kUiProgress);
  CheckTakenOver();
  // The value is not clamped: 120 is reported, then handed to ShowProgress as 120.
  if (msg.value > 100) m_context.Violation("a value above 100");
  const bool shown = m_context.Display().ShowProgress(msg.element, msg.value);
  if (!shown) m_context.Violation("no element " + std::to_string(msg.element));
  m_context.LogRequest("ui CReqProgress element " + std::to_string(msg.element) + " value " +
                       std::to_string(msg.value));
}

void CSimUI::OnRpyInfo(CRpyInfo&) { m_context.LogIgnored("ui CRpyInfo: a reply sent to the instrument"); }
void CSimUI::OnAckEnd(CAckEnd&) { m_context.LogIgnored("ui CAckEnd: a reply sent to the instrument"); }
void CSimUI::OnAckBegin(CAckBegin&) { m_context.LogIgnored("ui CAckBegin: a reply sent to the instrument"); }

}  // namespace Sim
