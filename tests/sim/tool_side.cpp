/*
 * Plays the tool's end of the link without sending anything itself. Requests are filled in as
 * protocol messages and encoded into byte frames, which the caller delivers. A reply frame goes
 * the other way: Take runs it through the port's receive path, the handler of its protocol decodes
 * it, and a Read overload copies the fields into the caller's record. The handlers reach that
 * record through m_reply, which is set only while Take runs.
 */
#include "tests/sim/tool_side.h"

#include <cstring>
#include <type_traits>

#include "quor/protocol/ctrl/ctrl_messages.h"
#include "quor/protocol/it/it_messages.h"
#include "quor/protocol/ui/ui_messages.h"
#include "tests/quor/every_handler.h"

namespace SimTest {

namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;

namespace {

// What each reply says, into the record; requests and replies without fields of interest
// leave it as it is.
template <class Msg>
void Read(SReply& r, const Msg& m) {
  // This template catches each message without an overload of its own below. The test happens at
  // compile time, so types without a status field still build. A new reply type that is not listed
  // here and has no overload leaves the record at its defaults without any error.
  if constexpr (std::is_base_of_v<IT::CAckBase, Msg> || std::is_same_v<Msg, Ctrl::CAckSetSerial> ||
                std::is_same_v<Msg, UI::CAckBegin> || std::is_same_v<Msg, UI::CAckEnd>)
    r.status = m.status;
}
void Read(SReply& r, const Ctrl::CRpyVersionSpec& m) {
  r.target = m.target;
  r.version = m.version;
  r.build = m.build;
}
void Read(SReply& r, const Ctrl::CRpyProtocol& m) {
  // The record has room for 15 protocols, so kProtocols must not exceed that.
  for (int p = 0; p < Ctrl::CRpyProtocol::kProtocols; ++p)
    r.protocolVersion[p] = m.IsSupported(p) ? m.GetVersion(p) : -1;
}
void Read(SReply& r, const Ctrl::CRpyVersion& m) {
  r.running = m.running;
  r.version = m.version;
  r.build = m.build;
}
void Read(SReply& r, const IT::CRpyInfo& m) {
  r.infoCount = m.blocks[0].count;
  r.infoWord1 = m.blocks[0].regions[0].word1;
  r.infoWord2 = m.blocks[0].regions[0].word2;
  r.infoWord3 = m.blocks[0].regions[0].word3;
}
void Read(SReply& r, const UI::CRpyInfo& m) {
  r.status = m.status;
  r.uiCount = m.count;
  // With no elements the three values stay at -1, which tells \"none listed\" from an element with
  // zeros.
  if (m.count > 0) {
    r.uiFirst = m.elements[0].first;
    r.uiSecond = m.elements[0].second;
    r.uiThird = m.elements[0].third;
  }
}

// The visitor of the tool side's handlers (tests/quor/every_handler.h).
struct CReplyReader {
  CToolSide* tool = nullptr;
  template <class Msg>
  void Visit(const char*, Msg& m) {
    // Relies on m_reply being set, so messages may reach the handlers only from within Take.
    Read(*tool->m_reply, m);
  }
};

}  // namespace

class CToolSide::CCtrl : public QuorTest::CCtrlHandlers<CReplyReader> {
public:
  // The reader's pointer starts as null and has to be set here, before the first message can
  // arrive.
  explicit CCtrl(CToolSide* port) : CCtrlHandlers(port) { tool = port; }
};

class CToolSide::CIT : public QuorTest::CITHandlers<CReplyReader> {
public:
  explicit CIT(CToolSide* port) : CITHandlers(port, IT::kITVersion) { tool = port; }
};

class CToolSide::CUI : public QuorTest::CUIHandlers<CReplyReader> {
public:
  explicit CUI(CToolSide* port) : CUIHandlers(port) { tool = port; }
};

CToolSide::CToolSide() : CPortMIDIBase(0x7F), m_ctrl(new CCtrl(this)), m_it(new CIT(this)), m_ui(new CUI(this)) {
  RegisterProtocol(m_ctrl);
  RegisterProtocol(m_it);
  RegisterProtocol(m_ui);
}

CToolSide::~CToolSide() {
  // The port must forget the handlers before they are deleted, or it would keep pointers to freed
  // objects while its own destructor runs.
  UnregisterProtocol(m_ctrl);
  UnregisterProtocol(m_it);
  UnregisterProtocol(m_ui);
  delete m_ctrl;
  delete m_it;
  delete m_ui;
}

Frame CToolSide::Encode(Quor::Port::CMsgBase& msg) {
  // The buffer's size is given in bits, 1024 * 8 = 8192, while the encoded length below is used in
  // bytes. The result is copied out because the next request reuses m_array.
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
  // Clears what an earlier reply left, so fields that this one does not carry read as their
  // defaults.
  reply = SReply();
  // The buffer works on a copy, which keeps the caller's frame unchanged.
  Frame copy = frame;
  // Protocol and message id are taken from the raw bytes, so they are known even when the port
  // rejects the frame. In F0 7D 7F 7F 07 00 00 5F F7, byte 4 gives protocol 7 and byte 6 gives
  // message 0. Byte 6 needs at least 7 bytes.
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

std::string CToolSide::GetPortErrorText(int status) const { return Quor::Port::GetMIDIPortStatusText(status); }

std::string ReplyName(int protocol, int msgId) {
  // The names of the protocol library, with the instrument's log's short protocol prefixes.
  const char* name = nullptr;
  const char* prefix = "";
  if (protocol == Quor::Protocol::Ctrl::kCtrlProtocolId) {
    name = Quor::Protocol::Ctrl::MessageName(msgId);
  } else if (protocol == Quor::Protocol::IT::kITProtocolId) {
    name = Quor::Protocol::IT::MessageName(msgId);
    prefix = "it ";
  } else if (protocol == Quor::Protocol::UI::kUIProtocolId) {
    name = Quor::Protocol::UI::MessageName(msgId);
    prefix = "ui ";
  }
  // Unknown messages still get a usable text, such as \"protocol 9 message 4\"; a known one reads
  // like \"it CAckErase\".
  if (name != nullptr) return prefix + std::string(name);
  return "protocol " + std::to_string(protocol) + " message " + std::to_string(msgId);
}

}  // namespace SimTest
