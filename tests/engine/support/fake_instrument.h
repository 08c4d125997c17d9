#pragma once
// A scripted instrument behind a CFakePort: it decodes every frame the tool sends with the
// real codecs, records it, and (unless told otherwise) queues the reply the instrument owes.
// Tests change its answers with the fields below or with a fault hook per request.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"
#include "sim/rig/fake_port.h"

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

class CFakeInstrument {
public:
  explicit CFakeInstrument(CFakePort& port);
  ~CFakeInstrument();

  // Control side.
  int32_t running = 0;  // 0 OS, 4 update mode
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
  std::function<SAnswer(const SRequest&)> fault;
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
