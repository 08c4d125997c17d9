#pragma once
// A scripted instrument behind a CFakePort: it decodes every frame the tool sends with the
// real codecs, records it, and (unless told otherwise) queues the reply the instrument owes.
// Tests change its answers with the fields below or with a fault hook per request.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"
#include "tests/support/fake_port.h"

// One request the tool sent, decoded. value: target (control), block (erase), length (data),
// checksum (end), progress value (display); address and size: transfer begin.
struct SRequest {
  int protocol = 0;
  int msgId = 0;
  uint32_t nth = 0;  // 0-based count of earlier requests of this protocol and id
  uint32_t value = 0;
  uint32_t address = 0;
  uint32_t size = 0;
  int32_t param1 = 0;
  std::string text;
};

struct SAnswer {
  bool silent = false;  // no reply at all
  int status = 0;       // the status of an acknowledgement
};

// The protocol a request message belongs to.
template <class TRequest>
constexpr int ProtocolOf() {
  if constexpr (std::is_constructible_v<TRequest, Quor::Protocol::Ctrl::CCtrlBase*>)
    return Quor::Protocol::Ctrl::kCtrlProtocolId;
  else if constexpr (std::is_constructible_v<TRequest, Quor::Protocol::IT::CITBase*>)
    return Quor::Protocol::IT::kITProtocolId;
  else
    return Quor::Protocol::UI::kUIProtocolId;
}

// How many messages of this kind the tool has sent through the port.
template <class TMsg>
size_t CountSent(const CFakePort& port) {
  return port.CountSent(ProtocolOf<TMsg>(), TMsg::kMsgId);
}

using FaultHook = std::function<SAnswer(const SRequest&)>;
constexpr uint32_t kEveryRequest = UINT32_MAX;

// Fault hooks that read as what the instrument does: Silent<IT::CReqErase>(1) leaves the second
// erase request (nth counts from 0) unanswered, Silent<UI::CQryInfo>() every display query;
// Refuse<IT::CReqXfrBegin>(status) acknowledges every transfer begin with that status.
template <class TRequest>
FaultHook Silent(uint32_t nth = kEveryRequest) {
  return [nth](const SRequest& r) {
    SAnswer a;
    a.silent =
        r.protocol == ProtocolOf<TRequest>() && r.msgId == TRequest::kMsgId && (nth == kEveryRequest || r.nth == nth);
    return a;
  };
}

template <class TRequest>
FaultHook Refuse(int status) {
  return [status](const SRequest& r) {
    SAnswer a;
    a.status = r.protocol == ProtocolOf<TRequest>() && r.msgId == TRequest::kMsgId ? status : 0;
    return a;
  };
}

class CFakeInstrument {
public:
  explicit CFakeInstrument(CFakePort& port);
  ~CFakeInstrument();

  // Control side.
  int32_t running = Quor::Protocol::Ctrl::kTargetOS;  // or kTargetBoot: update mode
  uint16_t osVersion = 107, osBuild = 170;
  uint16_t bootVersion = 200, bootBuild = 5;
  bool osVersionKnown = true, bootVersionKnown = true;
  bool rebootEntersUpdate = true;
  // What the OS reports after a restart once a transfer has completed.
  uint16_t newVersion = 108, newBuild = 176;
  bool rebootEntersOS = true;
  std::vector<std::pair<int, int>> protocols = {{2, 1}, {6, 1}, {7, 0}};
  // Image transfer side.
  uint16_t infoCount = 1;
  uint32_t eraseUnit = 16384;
  // Display side.
  int32_t displayInfoStatus = 0;
  std::vector<std::vector<int32_t>> displayElements = {{0, 2, 0}};
  int32_t displayBeginStatus = 0, displayEndStatus = 0;

  // Decides the answer to each request; default: answer with status 0.
  FaultHook fault;
  // Answers automatically (default); when false, requests are only recorded.
  bool autoAnswer = true;

  const std::vector<SRequest>& GetRequests() const { return m_requests; }
  std::vector<SRequest> GetRequests(int protocol, int msgId) const;
  // Bytes written per section address, and whether each section's end checksum matched.
  const std::map<uint32_t, std::vector<uint8_t>>& GetWritten() const { return m_written; }
  const std::map<uint32_t, bool>& GetChecksumOk() const { return m_checksumOk; }
  bool TransferCompleted() const { return m_completed; }

  // Reply frames, for tests that deliver them by hand.
  Frame RpyVersion(int32_t running, uint16_t version, uint16_t build);
  Frame RpyVersionSpec(int32_t target, uint16_t version, uint16_t build);
  Frame RpyProtocol(const std::vector<std::pair<int, int>>& list);
  Frame RpyInfo(uint16_t count, uint32_t eraseUnit);
  Frame ITAck(int msgId, uint16_t status);
  Frame UIRpyInfo(int32_t status, const std::vector<std::vector<int32_t>>& elements);
  Frame UIAck(int msgId, int32_t status);

  class CCtrlSide;
  class CITSide;
  class CUISide;

private:
  friend class CCtrlSide;
  friend class CITSide;
  friend class CUISide;
  class CInstrumentPort;

  void OnToolFrame(const Frame& frame);
  // Records the request; returns the answer to give.
  SAnswer Record(SRequest request);
  void Reply(const Frame& frame);

  CFakePort& m_tool;
  CInstrumentPort* m_port;
  CCtrlSide* m_ctrl;
  CITSide* m_it;
  CUISide* m_ui;
  std::vector<SRequest> m_requests;
  std::map<std::pair<int, int>, uint32_t> m_counts;
  std::map<uint32_t, std::vector<uint8_t>> m_written;
  std::map<uint32_t, bool> m_checksumOk;
  uint32_t m_currentAddress = 0;
  uint32_t m_currentSize = 0;
  bool m_completed = false;
};
