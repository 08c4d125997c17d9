/*
 * Turns display operations into encoded frames and the port's replies into finish calls. A request
 * that expects a reply goes through SendRequest, which arms the timeout, leaves Idle and sends;
 * then a reply, the timeout or a port error ends the wait, and m_awaitingReply lets only the first
 * of them report. Text and progress frames expect no reply and leave the state as it is. ShowText
 * and ShowProgress need a successful RequestInfo first, since its reply fills the display count.
 */
#include "hesk/protocol/ui/ui_protocol.h"

#include <algorithm>

#include "hesk/port/client_trace.h"
#include "quor/port/msg_buffer.h"
#include "quor/port/port_base.h"

namespace Hesk::Protocol::UI {

namespace UIMsg = Quor::Protocol::UI;

CUIProtocol::CUIProtocol(Quor::Port::CPortBase& port, IUIFinish& finish)
    : CUIBase(&port),
      m_buffer(new uint8_t[kBufferSize]),
      m_bufferSize(kBufferSize),
      m_finish(finish),
      m_port(port),
      m_state(kIdle),
      m_displayCount(0) {
  m_port.RegisterProtocol(this);
}

CUIProtocol::~CUIProtocol() {
  StopTimeout();
  m_port.UnregisterProtocol(this);
}

void CUIProtocol::SetState(int32_t state) { Hesk::Port::SetTracedState("CUIProtocol", m_state, state); }

void CUIProtocol::SendMessage(Quor::Port::CMsgBase& msg) {
  // The size is passed in bits: 4096 bytes make 32768.
  Quor::Port::CMsgBuffer buffer(m_buffer.get(), m_bufferSize * 8);
  if (msg.Encode(buffer) != 0) {
    Send(buffer);
  }
}

int CUIProtocol::SendRequest(Quor::Port::CMsgBase& msg, int32_t state) {
  if (m_state != kIdle) {
    return kNotIdle;
  }
  // Armed before the send, so that a reply handled during the send finds it running. Without a
  // timer the display is left alone, as when the instrument has none.
  if (!StartTimeout(kReplyTimeoutMs)) {
    return kNoTimer;
  }
  // State and flag must change before the send as well, because TakeReply drops a reply that finds
  // either still at its old value.
  SetState(state);
  m_awaitingReply = true;
  SendMessage(msg);
  return kSent;
}

int CUIProtocol::RequestInfo() {
  UIMsg::CQryInfo msg(this);
  return SendRequest(msg, kQuerying);
}

int CUIProtocol::RequestBegin() {
  UIMsg::CReqBegin msg(this);
  return SendRequest(msg, kOpening);
}

int CUIProtocol::RequestEnd() {
  UIMsg::CReqEnd msg(this);
  return SendRequest(msg, kClosing);
}

int CUIProtocol::ShowText(const wxString& text) {
  if (m_state != kIdle) {
    return kNotIdle;
  }
  if (m_displayCount == 0) {
    return kNoDisplay;
  }
  return SendText(text, 0);
}

int CUIProtocol::ShowProgress(int value) {
  if (m_state != kIdle) {
    return kNotIdle;
  }
  if (m_displayCount == 0) {
    return kNoDisplay;
  }
  return SendProgress(value, 0);
}

int CUIProtocol::SendText(const wxString& text, int display) {
  if (m_state != kIdle) {
    return kNotIdle;
  }
  UIMsg::CReqText msg(this);
  msg.element = display & 0x7F;
  msg.param1 = 0;
  msg.param2 = 0;
  // At most the first 33 characters; anything a 7-bit frame cannot carry becomes '?'.
  char chars[kMaxTextLength + 1] = {};
  // The zeroed array has one element more than the longest text, so even 33 characters stay
  // null-terminated.
  const size_t n = std::min<size_t>(text.length(), kMaxTextLength);
  size_t i = 0;
  for (wxString::const_iterator it = text.begin(); i < n; ++it, ++i) {
    const wxUniChar c = *it;
    if (c == 0) {
      break;
    }
    chars[i] = c.GetValue() < 0x80 ? static_cast<char>(c.GetValue()) : '?';
  }
  msg.SetText(chars);
  SendMessage(msg);
  return kSent;
}

int CUIProtocol::SendProgress(int value, int display) {
  if (m_state != kIdle) {
    return kNotIdle;
  }
  UIMsg::CReqProgress msg(this);
  msg.element = display & 0x7F;
  // Guards the read of m_entries with the index as given, not the masked one; an index outside the
  // reported displays gets flag 0.
  const bool known = display >= 0 && static_cast<uint32_t>(display) < m_displayCount;
  msg.param1 = known && m_entries[display].second > 1 ? 1 : 0;
  msg.param2 = 0;
  msg.value = std::clamp(value, 0, 100);
  SendMessage(msg);
  return kSent;
}

// The state comes in by value, so the switch still knows which request failed after SetState has
// overwritten m_state.
void CUIProtocol::FailRequest(int32_t state) {
  SetState(kFailed);
  m_awaitingReply = false;
  switch (state) {
    case kQuerying: m_finish.OnInfoRecevied(true, 0, m_entries); break;
    case kOpening: m_finish.OnBeginReceived(true); break;
    case kClosing: m_finish.OnEndReceived(true); break;
    default: break;
  }
}

void CUIProtocol::OnError(int& status) {
  if (m_state == kIdle || m_state == kFailed) {
    return;
  }
  // Nothing awaited here means Querying after a refused information reply.
  if (!m_awaitingReply) {
    SetState(kFailed);  // its request has had its one report already
    return;
  }
  StopTimeout();
  FailRequest(m_state);
}

void CUIProtocol::OnTimeout() {
  if (m_awaitingReply) {
    FailRequest(m_state);
  }
}

bool CUIProtocol::TakeReply(int32_t state) {
  if (m_state != state || !m_awaitingReply) {
    return false;
  }
  m_awaitingReply = false;
  StopTimeout();
  return true;
}

void CUIProtocol::OnRpyInfo(UIMsg::CRpyInfo& msg) {
  if (!TakeReply(kQuerying)) {
    return;
  }
  if (msg.status != 0) {
    // Stays Querying: every later operation is refused and the run goes on without display.
    m_finish.OnInfoRecevied(true, 0, m_entries);
    return;
  }
  // The reported count is held to the array: 12 gives 8, and -1 gives 0, which leaves ShowText and
  // ShowProgress at kNoDisplay.
  const int32_t count = std::clamp<int32_t>(msg.count, 0, kMaxEntries);
  m_displayCount = static_cast<uint32_t>(count);
  for (int32_t i = 0; i < count; ++i) {
    m_entries[i].first = static_cast<uint32_t>(msg.elements[i].first);
    m_entries[i].second = static_cast<uint32_t>(msg.elements[i].second);
    m_entries[i].third = static_cast<uint32_t>(msg.elements[i].third);
  }
  // Idle comes before the finish call, so the receiver can start its next request from inside it.
  SetState(kIdle);
  m_finish.OnInfoRecevied(false, count, m_entries);
}

void CUIProtocol::OnAckBegin(UIMsg::CAckBegin& msg) {
  if (!TakeReply(kOpening)) {
    return;
  }
  SetState(kIdle);
  m_finish.OnBeginReceived(msg.status != 0);
}

void CUIProtocol::OnAckEnd(UIMsg::CAckEnd& msg) {
  if (!TakeReply(kClosing)) {
    return;
  }
  // Unlike a refused begin, which returns to Idle, a refused end is final: Failed is not left
  // again and later operations return kNotIdle.
  const int32_t next = msg.status != 0 ? kFailed : kIdle;
  SetState(next);
  m_finish.OnEndReceived(msg.status != 0);
}

}  // namespace Hesk::Protocol::UI
