/*
 * Turns the raw frames a fake port recorded back into readable requests. A separate port decodes
 * each frame, and the handlers of the three protocols pass the decoded message to CRequestReader,
 * which copies its fields into the SRequest set for that frame. The filtered overload decodes
 * everything first and then picks by protocol and message id.
 */
#include "tests/engine/support/tool_requests.h"

#include <cstring>

#include "tests/quor/quor_test_support.h"

namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;

namespace {

// Fills a request from whichever message its frame decoded into.
struct CRequestReader {
  SRequest* request = nullptr;

  // A message type without a branch here leaves the defaults, so its request shows just the
  // protocol and message id.
  template <class Msg>
  void Visit(const char*, Msg& m) {
    SRequest& r = *request;
    if constexpr (std::is_same_v<Msg, Ctrl::CReqReboot> || std::is_same_v<Msg, Ctrl::CQryVersionSpec>) {
      r.value = static_cast<uint32_t>(m.target);
    } else if constexpr (std::is_same_v<Msg, IT::CReqErase>) {
      r.value = m.block;
    } else if constexpr (std::is_same_v<Msg, IT::CReqXfrBegin>) {
      r.address = m.address;
      r.size = m.size;
    } else if constexpr (std::is_same_v<Msg, IT::CReqXfrData>) {
      r.value = m.length;
    } else if constexpr (std::is_same_v<Msg, IT::CReqXfrEnd>) {
      r.value = m.checksum;
    } else if constexpr (std::is_same_v<Msg, UI::CReqText>) {
      r.value = static_cast<uint32_t>(m.element);
      r.param1 = m.param1;
      // The length is bounded by the field size, so a text that fills the field without a closing
      // zero is not read past its end.
      r.text.assign(m.text, strnlen(m.text, UI::CReqText::kTextSize));
    } else if constexpr (std::is_same_v<Msg, UI::CReqProgress>) {
      r.value = static_cast<uint32_t>(m.value);
      r.param1 = m.param1;
    }
  }
};

}  // namespace

std::vector<SRequest> SentRequests(const CFakePort& port) {
  QuorTest::CTestPort decoder;
  QuorTest::CCtrlHandlers<CRequestReader> ctrl(&decoder);
  QuorTest::CITHandlers<CRequestReader> it(&decoder, 1);
  QuorTest::CUIHandlers<CRequestReader> ui(&decoder);
  decoder.RegisterProtocol(&ctrl);
  decoder.RegisterProtocol(&it);
  decoder.RegisterProtocol(&ui);
  std::vector<SRequest> out;
  for (const Frame& frame : port.GetSent()) {
    // Seven header bytes, the check byte and the closing byte make nine; the header bytes read
    // below exist in such a frame.
    if (frame.size() < 9) continue;
    SRequest r;
    r.protocol = frame[4];
    r.msgId = frame[6];
    // Set anew for each frame and before Deliver, which fills r through these pointers. r lives
    // for this one pass.
    ctrl.request = it.request = ui.request = &r;
    if (decoder.Deliver(frame) == Quor::Port::kStatusOK) out.push_back(r);
  }
  return out;
}

std::vector<SRequest> SentRequests(const CFakePort& port, int protocol, int msgId) {
  std::vector<SRequest> out;
  for (const SRequest& r : SentRequests(port)) {
    if (r.protocol == protocol && r.msgId == msgId) out.push_back(r);
  }
  return out;
}
