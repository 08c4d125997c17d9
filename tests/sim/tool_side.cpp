#include "tests/sim/tool_side.h"

#include <cstring>

namespace SimTest {

namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;

class CToolSide::CCtrl : public Ctrl::CCtrlBase {
public:
  explicit CCtrl(CToolSide* port) : CCtrlBase(port), m_tool(port) {}
  void OnReqSetSerial(Ctrl::CReqSetSerial&) override {}
  void OnQryVersionSpec(Ctrl::CQryVersionSpec&) override {}
  void OnReqBoot(Ctrl::CReqBoot&) override {}
  void OnReqReboot(Ctrl::CReqReboot&) override {}
  void OnQryProtocol(Ctrl::CQryProtocol&) override {}
  void OnQryVersion(Ctrl::CQryVersion&) override {}
  void OnAckSetSerial(Ctrl::CAckSetSerial& m) override { m_tool->m_reply->status = m.status; }
  void OnRpyVersionSpec(Ctrl::CRpyVersionSpec& m) override {
    m_tool->m_reply->target = m.target;
    m_tool->m_reply->version = m.version;
    m_tool->m_reply->build = m.build;
  }
  void OnRpyProtocol(Ctrl::CRpyProtocol& m) override {
    for (int p = 0; p < 15; ++p) m_tool->m_reply->protocolVersion[p] = m.IsSupported(p) ? m.GetVersion(p) : -1;
  }
  void OnRpyVersion(Ctrl::CRpyVersion& m) override {
    m_tool->m_reply->running = m.running;
    m_tool->m_reply->version = m.version;
    m_tool->m_reply->build = m.build;
  }

private:
  CToolSide* m_tool;
};

class CToolSide::CIT : public IT::CITBase {
public:
  explicit CIT(CToolSide* port) : CITBase(port, IT::kITVersion), m_tool(port) {}
  void OnReqUpdRefChecksum(IT::CReqUpdRefChecksum&) override {}
  void OnReqChecksum(IT::CReqChecksum&) override {}
  void OnReqMemWrite(IT::CReqMemWrite&) override {}
  void OnReqMemDump(IT::CReqMemDump&) override {}
  void OnReqReset(IT::CReqReset&) override {}
  void OnReqErase(IT::CReqErase&) override {}
  void OnReqXfrEnd(IT::CReqXfrEnd&) override {}
  void OnReqXfrData(IT::CReqXfrData&) override {}
  void OnReqXfrBegin(IT::CReqXfrBegin&) override {}
  void OnQryInfo(IT::CQryInfo&) override {}
  void OnAckUpdRefChecksum(IT::CAckUpdRefChecksum& m) override { Ack(m); }
  void OnRpyChecksum(IT::CRpyChecksum&) override {}
  void OnAckMemWrite(IT::CAckMemWrite&) override {}
  void OnAckMemDump(IT::CAckMemDump&) override {}
  void OnAckReset(IT::CAckReset& m) override { Ack(m); }
  void OnAckErase(IT::CAckErase& m) override { Ack(m); }
  void OnAckXfrEnd(IT::CAckXfrEnd& m) override { Ack(m); }
  void OnAckXfrData(IT::CAckXfrData& m) override { Ack(m); }
  void OnAckXfrBegin(IT::CAckXfrBegin& m) override { Ack(m); }
  void OnRpyInfo(IT::CRpyInfo& m) override {
    m_tool->m_reply->infoCount = m.blocks[0].count;
    m_tool->m_reply->infoWord1 = m.blocks[0].regions[0].word1;
    m_tool->m_reply->infoWord2 = m.blocks[0].regions[0].word2;
    m_tool->m_reply->infoWord3 = m.blocks[0].regions[0].word3;
  }

private:
  void Ack(IT::CAckBase& m) { m_tool->m_reply->status = m.status; }
  CToolSide* m_tool;
};

class CToolSide::CUI : public UI::CUIBase {
public:
  explicit CUI(CToolSide* port) : CUIBase(port), m_tool(port) {}
  void OnReqProgress(UI::CReqProgress&) override {}
  void OnReqText(UI::CReqText&) override {}
  void OnQryInfo(UI::CQryInfo&) override {}
  void OnReqEnd(UI::CReqEnd&) override {}
  void OnReqBegin(UI::CReqBegin&) override {}
  void OnRpyInfo(UI::CRpyInfo& m) override {
    m_tool->m_reply->status = m.status;
    m_tool->m_reply->uiCount = m.count;
    if (m.count > 0) {
      m_tool->m_reply->uiFirst = m.elements[0].first;
      m_tool->m_reply->uiSecond = m.elements[0].second;
      m_tool->m_reply->uiThird = m.elements[0].third;
    }
  }
  void OnAckEnd(UI::CAckEnd& m) override { m_tool->m_reply->status = m.status; }
  void OnAckBegin(UI::CAckBegin& m) override { m_tool->m_reply->status = m.status; }

private:
  CToolSide* m_tool;
};

CToolSide::CToolSide() : CPortMIDIBase(0x7F), m_ctrl(new CCtrl(this)), m_it(new CIT(this)), m_ui(new CUI(this)) {
  RegisterProtocol(m_ctrl);
  RegisterProtocol(m_it);
  RegisterProtocol(m_ui);
}

CToolSide::~CToolSide() {
  UnregisterProtocol(m_ctrl);
  UnregisterProtocol(m_it);
  UnregisterProtocol(m_ui);
  delete m_ctrl;
  delete m_it;
  delete m_ui;
}

Frame CToolSide::Encode(Quor::Port::CMsgBase& msg) {
  Quor::Port::CMsgBuffer buffer(m_array, sizeof(m_array) * 8);
  const uint32_t length = msg.Encode(buffer);
  return Frame(m_array, m_array + length);
}

Frame CToolSide::QryVersion() {
  Ctrl::CQryVersion m(m_ctrl);
  return Encode(m);
}
Frame CToolSide::QryVersionSpec(int target) {
  Ctrl::CQryVersionSpec m(m_ctrl);
  m.target = target;
  return Encode(m);
}
Frame CToolSide::QryProtocol() {
  Ctrl::CQryProtocol m(m_ctrl);
  return Encode(m);
}
Frame CToolSide::ReqReboot(int target) {
  Ctrl::CReqReboot m(m_ctrl);
  m.target = target;
  return Encode(m);
}
Frame CToolSide::ItQryInfo() {
  IT::CQryInfo m(m_it);
  return Encode(m);
}
Frame CToolSide::ReqErase(uint32_t block) {
  IT::CReqErase m(m_it);
  m.block = block;
  return Encode(m);
}
Frame CToolSide::ReqXfrBegin(uint32_t address, uint32_t size) {
  IT::CReqXfrBegin m(m_it);
  m.address = address;
  m.size = size;
  return Encode(m);
}
Frame CToolSide::ReqXfrData(const uint8_t* data, uint32_t length) {
  IT::CReqXfrData m(m_it);
  m.data = data;
  m.length = length;
  return Encode(m);
}
Frame CToolSide::ReqXfrEnd(uint16_t checksum) {
  IT::CReqXfrEnd m(m_it);
  m.checksum = checksum;
  return Encode(m);
}
Frame CToolSide::UiQryInfo() {
  UI::CQryInfo m(m_ui);
  return Encode(m);
}
Frame CToolSide::UiReqBegin() {
  UI::CReqBegin m(m_ui);
  return Encode(m);
}
Frame CToolSide::UiReqEnd() {
  UI::CReqEnd m(m_ui);
  return Encode(m);
}
Frame CToolSide::UiReqText(int element, const char* text) {
  UI::CReqText m(m_ui);
  m.element = element;
  m.SetText(text);
  return Encode(m);
}
Frame CToolSide::UiReqProgress(int element, int param1, int value) {
  UI::CReqProgress m(m_ui);
  m.element = element;
  m.param1 = param1;
  m.value = value;
  return Encode(m);
}

int CToolSide::Take(const Frame& frame, SReply& reply) {
  reply = SReply();
  Frame copy = frame;
  if (frame.size() >= 7) {
    reply.protocol = frame[4];
    reply.msgId = frame[6];
  }
  m_reply = &reply;
  Quor::Port::CMsgBuffer buffer(copy.data(), static_cast<uint32_t>(copy.size() * 8));
  const int status = Receive(buffer);
  m_reply = nullptr;
  return status;
}

std::string CToolSide::GetPortErrorText(int status) const {
  switch (status) {
    case 0: return "OK";
    case 47: return "Not a Morvek MIDI Message";
    default: return "Unknown MIDI Error";
  }
}

std::string ReplyName(int protocol, int msgId) {
  static const char* const ctrl[] = {"CQryVersion", "CRpyVersion", "CQryProtocol", "CRpyProtocol", "CReqReboot",
                                     "CReqBoot", "CQryVersionSpec", "CRpyVersionSpec", "CReqSetSerial", "CAckSetSerial"};
  static const char* const it[] = {"CQryInfo", "CRpyInfo", "CReqXfrBegin", "CAckXfrBegin", "CReqXfrData",
                                   "CAckXfrData", "CReqXfrEnd", "CAckXfrEnd", "CReqErase", "CAckErase",
                                   "CReqReset", "CAckReset"};
  static const char* const ui[] = {"CReqBegin", "CAckBegin", "CReqEnd", "CAckEnd",
                                   "CQryInfo", "CRpyInfo", "CReqText", "CReqProgress"};
  if (protocol == 7 && msgId >= 0 && msgId < 10) return ctrl[msgId];
  if (protocol == 2 && msgId >= 0 && msgId < 12) return std::string("it ") + it[msgId];
  if (protocol == 6 && msgId >= 0 && msgId < 8) return std::string("ui ") + ui[msgId];
  return "protocol " + std::to_string(protocol) + " message " + std::to_string(msgId);
}

}  // namespace SimTest
