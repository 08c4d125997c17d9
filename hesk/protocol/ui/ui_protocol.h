#pragma once
// The display client: drives the instrument's own display (protocol 6, version 1) while the
// image is written. One request with a reply may be outstanding at a time; calls made while it
// waits are refused, which lets the transfer client go on without the display.
//
// States: 1 Idle, 2 Querying (information query sent), 3 Opening (begin request sent),
// 4 Closing (end request sent), 5 Failed (final; the client is discarded).
//
// Every request with a reply ends in exactly one IUIFinish call: its reply, or, when the reply
// does not come within the timeout (or the port reports an error), a call that reports it as
// failed. A reply for which no request of its kind is outstanding (a stray one, or a second
// one after a refused information reply, which leaves the client Querying) is dropped: it
// changes nothing and leaves the running timeout alone.

#include <cstdint>
#include <memory>

#include <wx/string.h>

#include "hesk/port/timeout_handler.h"
#include "hesk/protocol/ui/ui_finish.h"
#include "quor/protocol/ui/ui_base.h"
#include "quor/protocol/ui/ui_messages.h"

namespace Hesk::Protocol::UI {

class CUIProtocol : public Quor::Protocol::UI::CUIBase, public Hesk::Port::CTimeoutHandler {
public:
  enum State : int32_t {
    kIdle = 1,
    kQuerying = 2,
    kOpening = 3,
    kClosing = 4,
    kFailed = 5,
  };
  // Results of the request operations.
  enum Result : int {
    kSent = 0,
    kNotIdle = 2,
    kNoDisplay = 3,
    kNoTimer = 4,
  };
  static constexpr uint32_t kBufferSize = 4096;
  static constexpr int kMaxEntries = 8;
  static constexpr uint32_t kMaxTextLength = 33;

  // Registers itself with the port under protocol number 6.
  CUIProtocol(Quor::Port::CPortBase& port, IUIFinish& finish);
  ~CUIProtocol() override;
  CUIProtocol(const CUIProtocol&) = delete;
  CUIProtocol& operator=(const CUIProtocol&) = delete;

  int RequestInfo();
  int RequestBegin();
  int RequestEnd();
  // Texts and progress values go to display 0 and get no reply.
  int ShowText(const wxString& text);
  int ShowProgress(int value);
  // As above for any display index; only the state is checked. Characters outside 7-bit ASCII
  // are sent as '?', and values are kept within 0 to 100, so every frame stays valid SysEx.
  int SendText(const wxString& text, int display);
  int SendProgress(int value, int display);

  int32_t GetState() const { return m_state; }
  uint32_t GetDisplayCount() const { return m_displayCount; }
  const CDisplayEntry* GetEntries() const { return m_entries; }

  // CProtocolBase; called on the GUI thread by the port layer, which calls it nowhere today.
  // Outside Idle the client fails (state 5); a request still outstanding is reported as failed
  // then, since nothing else would end it.
  void OnError(int& status) override;

  // Reply handlers, called on the GUI thread by the port while it dispatches a received frame.
  void OnRpyInfo(Quor::Protocol::UI::CRpyInfo& msg) override;
  void OnAckEnd(Quor::Protocol::UI::CAckEnd& msg) override;
  void OnAckBegin(Quor::Protocol::UI::CAckBegin& msg) override;
  // Requests of the instrument's side: this client ignores them.
  void OnReqProgress(Quor::Protocol::UI::CReqProgress&) override {}
  void OnReqText(Quor::Protocol::UI::CReqText&) override {}
  void OnQryInfo(Quor::Protocol::UI::CQryInfo&) override {}
  void OnReqEnd(Quor::Protocol::UI::CReqEnd&) override {}
  void OnReqBegin(Quor::Protocol::UI::CReqBegin&) override {}

  // The timer's expiry, on the GUI thread: the outstanding request is reported as failed.
  void OnTimeout() override;

private:
  void SetState(int32_t state);
  // Encodes the message into the own buffer and sends it; a failed send shows only as the
  // request's timeout.
  void SendMessage(Quor::Port::CMsgBase& msg);
  int SendRequest(Quor::Port::CMsgBase& msg, int32_t state);
  // Goes to Failed and tells the finish interface about the request of the given state.
  void FailRequest(int32_t state);
  // Whether a reply that belongs to the request of the given state is awaited; if so, the
  // request is answered from now on and its timeout cancelled.
  bool TakeReply(int32_t state);

  std::unique_ptr<uint8_t[]> m_buffer;
  uint32_t m_bufferSize;
  IUIFinish& m_finish;
  Quor::Port::CPortBase& m_port;
  int32_t m_state;
  // A request with a reply is outstanding: its reply, timeout or error has not come yet.
  bool m_awaitingReply = false;
  uint32_t m_displayCount;
  CDisplayEntry m_entries[kMaxEntries];
};

}  // namespace Hesk::Protocol::UI
