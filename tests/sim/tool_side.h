#pragma once
// The tool's end of the link, for the simulator's tests: builds request frames with the
// protocol layer's message classes and decodes reply frames into one record.

#include <cstdint>
#include <string>
#include <vector>

#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"

namespace SimTest {

using Frame = std::vector<uint8_t>;

// What one reply frame said.
struct SReply {
  int protocol = -1;
  int msgId = -1;
  int32_t running = -1;
  int32_t target = -1;
  uint16_t version = 0;
  uint16_t build = 0;
  int32_t status = -1;
  int protocolVersion[15];  // CRpyProtocol: -1 when not listed
  uint16_t infoCount = 0;   // IT CRpyInfo: block 0
  uint32_t infoWord1 = 0, infoWord2 = 0, infoWord3 = 0;
  int32_t uiCount = 0;  // UI CRpyInfo
  int32_t uiFirst = -1, uiSecond = -1, uiThird = -1;
  SReply() {
    for (int& v : protocolVersion) v = -1;
  }
};

class CToolSide : public Quor::Port::CPortMIDIBase {
public:
  CToolSide();
  ~CToolSide() override;

  Frame QryVersion();
  Frame QryVersionSpec(int target);
  Frame QryProtocol();
  Frame ReqReboot(int target);
  Frame ItQryInfo();
  Frame ReqErase(uint32_t block);
  Frame ReqXfrBegin(uint32_t address, uint32_t size);
  Frame ReqXfrData(const uint8_t* data, uint32_t length);
  Frame ReqXfrEnd(uint16_t checksum);
  Frame UiQryInfo();
  Frame UiReqBegin();
  Frame UiReqEnd();
  Frame UiReqText(int element, const char* text);
  Frame UiReqProgress(int element, int param1, int value);

  // Checks and decodes a reply frame; returns the port's status (0: decoded into reply).
  int Take(const Frame& frame, SReply& reply);

  int Send(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer&) override { return 0; }
  void SendSync(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer&) override {}
  uint32_t GetMaxMessageSize() const override { return 128; }
  std::string GetPortErrorText(int status) const override;

  // Handlers fill this while Take runs.
  SReply* m_reply = nullptr;

private:
  Frame Encode(Quor::Port::CMsgBase& msg);

  class CCtrl;
  class CIT;
  class CUI;
  CCtrl* m_ctrl;
  CIT* m_it;
  CUI* m_ui;
  uint8_t m_array[1024];
};

// The name of a reply, e.g. "CAckErase", for messages in test failures.
std::string ReplyName(int protocol, int msgId);

}  // namespace SimTest
