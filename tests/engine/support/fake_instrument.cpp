/*
 * Plays the device end of the conversation in memory. A frame the tool sends reaches OnToolFrame,
 * the internal port decodes it, and one of three side objects gets the matching handler call. A
 * handler that logs its request passes an SRequest through Record, which numbers it, stores it and
 * lets the fault hook shape the answer; any reply frame is then queued on the tool's port. The
 * sides share state through the owner: checksum results left by the transfer handlers decide which
 * OS version the control side reports after a restart.
 */
#include "tests/engine/support/fake_instrument.h"

#include <algorithm>

#include "quor/port/checksum.h"
#include "quor/port/packed7.h"

namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;
using Quor::Port::CMsgBuffer;
using Quor::Port::CProtocolBase;

namespace {

// A record of a request of this kind, before its fields are added.
template <class TRequest>
SRequest RequestOf() {
  SRequest r;
  r.protocol = ProtocolOf<TRequest>();
  r.msgId = TRequest::kMsgId;
  return r;
}

}  // namespace

class CFakeInstrument::CInstrumentPort : public Quor::Port::CPortMIDIBase {
public:
  explicit CInstrumentPort(CFakeInstrument& owner) : CPortMIDIBase(0x7F), m_owner(owner) {}
  int Send(CProtocolBase*, CMsgBuffer& buffer) override {
    const uint8_t* data = buffer.GetData();
    // GetBitPos counts bits, so a message written up to bit 96 becomes a 12-byte frame. Whatever
    // the side objects send through this port joins the same queue as the hand-built replies.
    m_owner.Reply(Frame(data, data + buffer.GetBitPos() / 8));
    return -1;
  }
  void SendSync(CProtocolBase* handler, CMsgBuffer& buffer) override { Send(handler, buffer); }
  uint32_t GetMaxMessageSize() const override { return 2048; }
  std::string GetPortErrorText(int) const override { return "Unknown MIDI Error"; }

private:
  CFakeInstrument& m_owner;
};

class CFakeInstrument::CCtrlSide : public Ctrl::CCtrlBase {
public:
  CCtrlSide(CFakeInstrument& owner, Quor::Port::CPortBase* port) : CCtrlBase(port), m_owner(owner) {}

  void OnQryVersion(Ctrl::CQryVersion&) override {
    SRequest r = RequestOf<Ctrl::CQryVersion>();
    // Record runs before the silence test, so an unanswered request is still counted and logged.
    if (m_owner.Record(r).silent) {
      return;
    }
    uint16_t version = m_owner.osVersion, build = m_owner.osBuild;
    // Boot mode is tested first, so a completed transfer shows only once the OS runs again. With
    // the default fields the answers are 200/5 in boot mode, 107/170 in the OS before an update
    // and 108/176 after one.
    if (m_owner.running == Ctrl::kTargetBoot) {
      version = m_owner.bootVersion;
      build = m_owner.bootBuild;
    } else if (m_owner.m_completed) {
      version = m_owner.newVersion;
      build = m_owner.newBuild;
    }
    m_owner.Reply(m_owner.RpyVersion(m_owner.running, version, build));
  }
  void OnQryVersionSpec(Ctrl::CQryVersionSpec& msg) override {
    SRequest r = RequestOf<Ctrl::CQryVersionSpec>();
    r.value = static_cast<uint32_t>(msg.target);
    if (m_owner.Record(r).silent) {
      return;
    }
    // A version marked as not known is answered with the unknown target and unknown numbers, not
    // with silence. Any target other than kTargetOS is treated as a query for the boot version.
    const Frame unknown = m_owner.RpyVersionSpec(Ctrl::kTargetUnknown, Ctrl::kVersionUnknown, Ctrl::kVersionUnknown);
    if (msg.target == Ctrl::kTargetOS) {
      m_owner.Reply(m_owner.osVersionKnown ? m_owner.RpyVersionSpec(Ctrl::kTargetOS, m_owner.osVersion, m_owner.osBuild)
                                           : unknown);
    } else {
      m_owner.Reply(m_owner.bootVersionKnown
                        ? m_owner.RpyVersionSpec(Ctrl::kTargetBoot, m_owner.bootVersion, m_owner.bootBuild)
                        : unknown);
    }
  }
  void OnQryProtocol(Ctrl::CQryProtocol&) override {
    SRequest r = RequestOf<Ctrl::CQryProtocol>();
    if (m_owner.Record(r).silent) {
      return;
    }
    m_owner.Reply(m_owner.RpyProtocol(m_owner.protocols));
  }
  void OnReqReboot(Ctrl::CReqReboot& msg) override {
    SRequest r = RequestOf<Ctrl::CReqReboot>();
    r.value = static_cast<uint32_t>(msg.target);
    // The answer is dropped because a reboot has no reply here. A fault hook therefore cannot stop
    // the switch; rebootEntersUpdate and rebootEntersOS do that.
    m_owner.Record(r);
    if (msg.target == Ctrl::kTargetBoot && m_owner.rebootEntersUpdate) {
      m_owner.running = Ctrl::kTargetBoot;
    } else if (msg.target == Ctrl::kTargetOS && m_owner.rebootEntersOS) {
      m_owner.running = Ctrl::kTargetOS;
      const auto& ok = m_owner.m_checksumOk;
      // Recomputed at each restart into the OS. all_of is true for an empty range, so the empty
      // test keeps a plain reboot without a transfer from counting as an update. One section whose
      // end check failed keeps the old version in place.
      m_owner.m_completed =
          !ok.empty() && std::all_of(ok.begin(), ok.end(), [](const auto& entry) { return entry.second; });
    }
  }
  // Messages with an empty handler get no reply and do not appear in GetRequests.
  void OnReqSetSerial(Ctrl::CReqSetSerial&) override {}
  void OnReqBoot(Ctrl::CReqBoot&) override {}
  void OnAckSetSerial(Ctrl::CAckSetSerial&) override {}
  void OnRpyVersionSpec(Ctrl::CRpyVersionSpec&) override {}
  void OnRpyProtocol(Ctrl::CRpyProtocol&) override {}
  void OnRpyVersion(Ctrl::CRpyVersion&) override {}

private:
  CFakeInstrument& m_owner;
};

class CFakeInstrument::CITSide : public IT::CITBase {
public:
  CITSide(CFakeInstrument& owner, Quor::Port::CPortBase* port) : CITBase(port, 1), m_owner(owner) {}

  void OnQryInfo(IT::CQryInfo&) override {
    SRequest r = RequestOf<IT::CQryInfo>();
    if (m_owner.Record(r).silent) {
      return;
    }
    m_owner.Reply(m_owner.RpyInfo(m_owner.infoCount, m_owner.eraseUnit));
  }
  void OnReqErase(IT::CReqErase& msg) override {
    SRequest r = RequestOf<IT::CReqErase>();
    r.value = msg.block;
    Answer(r, IT::CAckErase::kMsgId);
  }
  void OnReqXfrBegin(IT::CReqXfrBegin& msg) override {
    SRequest r = RequestOf<IT::CReqXfrBegin>();
    r.address = msg.address;
    r.size = msg.size;
    // The data and end handlers take the section from these two fields, so a begin must come
    // before them. They are set, and earlier bytes for the address dropped, even when the hook
    // refuses or silences this request.
    m_owner.m_currentAddress = msg.address;
    m_owner.m_currentSize = msg.size;
    m_owner.m_written[msg.address].clear();
    Answer(r, IT::CAckXfrBegin::kMsgId);
  }
  void OnReqXfrData(IT::CReqXfrData& msg) override {
    SRequest r = RequestOf<IT::CReqXfrData>();
    r.value = msg.length;
    std::vector<uint8_t>& bytes = m_owner.m_written[m_owner.m_currentAddress];
    if (msg.data != nullptr) {
      // Bytes are appended in arrival order whatever the answer will be. A block sent again after
      // a missing acknowledgement is stored twice, which makes the size test at the end of the
      // section fail.
      bytes.insert(bytes.end(), msg.data, msg.data + msg.length);
    }
    Answer(r, IT::CAckXfrData::kMsgId);
  }
  void OnReqXfrEnd(IT::CReqXfrEnd& msg) override {
    SRequest r = RequestOf<IT::CReqXfrEnd>();
    r.value = msg.checksum;
    uint32_t sum = 0;
    for (uint8_t b : m_owner.m_written[m_owner.m_currentAddress]) {
      sum += b;
    }
    // Only the low 16 bits of the byte sum count: 258 bytes of 0xFF add up to 0x100FE and match a
    // checksum of 0x00FE. The size must also equal the one announced at the start, since missing
    // zero bytes would not change the sum.
    m_owner.m_checksumOk[m_owner.m_currentAddress] =
        (sum & 0xFFFF) == msg.checksum && m_owner.m_written[m_owner.m_currentAddress].size() == m_owner.m_currentSize;
    Answer(r, IT::CAckXfrEnd::kMsgId);
  }
  void OnReqUpdRefChecksum(IT::CReqUpdRefChecksum&) override {}
  void OnReqChecksum(IT::CReqChecksum&) override {}
  void OnReqMemWrite(IT::CReqMemWrite&) override {}
  void OnReqMemDump(IT::CReqMemDump&) override {}
  void OnReqReset(IT::CReqReset&) override {}
  void OnAckUpdRefChecksum(IT::CAckUpdRefChecksum&) override {}
  void OnRpyChecksum(IT::CRpyChecksum&) override {}
  void OnAckMemWrite(IT::CAckMemWrite&) override {}
  void OnAckMemDump(IT::CAckMemDump&) override {}
  void OnAckReset(IT::CAckReset&) override {}
  void OnAckErase(IT::CAckErase&) override {}
  void OnAckXfrEnd(IT::CAckXfrEnd&) override {}
  void OnAckXfrData(IT::CAckXfrData&) override {}
  void OnAckXfrBegin(IT::CAckXfrBegin&) override {}
  void OnRpyInfo(IT::CRpyInfo&) override {}

private:
  // Shared end of the transfer handlers: logs the request, then acknowledges with the hook's
  // status unless silenced. The result of the checksum test does not affect the status; it is only
  // kept for GetChecksumOk and the next restart.
  void Answer(const SRequest& r, int ackId) {
    const SAnswer answer = m_owner.Record(r);
    if (!answer.silent) {
      m_owner.Reply(m_owner.ITAck(ackId, static_cast<uint16_t>(answer.status)));
    }
  }

  CFakeInstrument& m_owner;
};

class CFakeInstrument::CUISide : public UI::CUIBase {
public:
  CUISide(CFakeInstrument& owner, Quor::Port::CPortBase* port) : CUIBase(port), m_owner(owner) {}

  void OnQryInfo(UI::CQryInfo&) override {
    SRequest r = RequestOf<UI::CQryInfo>();
    const SAnswer answer = m_owner.Record(r);
    if (!answer.silent) {
      // A nonzero status from the hook wins over the field. A hook status of 0 means no opinion,
      // so it cannot turn a failing displayInfoStatus into success. Begin and end follow the same
      // rule.
      const int32_t status = answer.status != 0 ? answer.status : m_owner.displayInfoStatus;
      m_owner.Reply(m_owner.UIRpyInfo(status, m_owner.displayElements));
    }
  }
  void OnReqBegin(UI::CReqBegin&) override {
    SRequest r = RequestOf<UI::CReqBegin>();
    const SAnswer answer = m_owner.Record(r);
    if (!answer.silent) {
      m_owner.Reply(
          m_owner.UIAck(UI::CAckBegin::kMsgId, answer.status != 0 ? answer.status : m_owner.displayBeginStatus));
    }
  }
  void OnReqEnd(UI::CReqEnd&) override {
    SRequest r = RequestOf<UI::CReqEnd>();
    const SAnswer answer = m_owner.Record(r);
    if (!answer.silent) {
      m_owner.Reply(m_owner.UIAck(UI::CAckEnd::kMsgId, answer.status != 0 ? answer.status : m_owner.displayEndStatus));
    }
  }
  void OnReqText(UI::CReqText& msg) override {
    SRequest r = RequestOf<UI::CReqText>();
    r.value = static_cast<uint32_t>(msg.element);
    // strnlen stops at the field size, so a text that fills the field without a terminator is read
    // no further.
    r.text.assign(msg.text, strnlen(msg.text, UI::CReqText::kTextSize));
    // Text and progress requests are not acknowledged, so the hook sees them but its answer has no
    // effect.
    m_owner.Record(r);
  }
  void OnReqProgress(UI::CReqProgress& msg) override {
    SRequest r = RequestOf<UI::CReqProgress>();
    r.value = static_cast<uint32_t>(msg.value);
    r.param1 = msg.param1;
    m_owner.Record(r);
  }
  void OnRpyInfo(UI::CRpyInfo&) override {}
  void OnAckEnd(UI::CAckEnd&) override {}
  void OnAckBegin(UI::CAckBegin&) override {}

private:
  CFakeInstrument& m_owner;
};

CFakeInstrument::CFakeInstrument(CFakePort& port) : m_tool(port), m_port(new CInstrumentPort(*this)) {
  // The sides are built on m_port, which the initializer list has already created. The listener is
  // set last, so no frame can arrive before all three protocols are registered.
  m_ctrl = new CCtrlSide(*this, m_port);
  m_it = new CITSide(*this, m_port);
  m_ui = new CUISide(*this, m_port);
  m_port->RegisterProtocol(m_ctrl);
  m_port->RegisterProtocol(m_it);
  m_port->RegisterProtocol(m_ui);
  m_tool.SetListener([this](const Frame& frame) { OnToolFrame(frame); });
}

CFakeInstrument::~CFakeInstrument() {
  // The listener captures this, so it is removed before anything it reaches is destroyed. The port
  // goes last because the sides were constructed with it.
  m_tool.SetListener(nullptr);
  delete m_ui;
  delete m_it;
  delete m_ctrl;
  delete m_port;
}

void CFakeInstrument::OnToolFrame(const Frame& frame) {
  // Decoding works on a private copy, so the caller's frame stays unchanged. The buffer length is
  // given in bits.
  Frame copy = frame;
  CMsgBuffer buffer(copy.data(), static_cast<uint32_t>(copy.size() * 8));
  m_port->Receive(buffer);
}

SAnswer CFakeInstrument::Record(SRequest request) {
  // The post-increment gives the first request of a kind nth 0, as a new map entry starts at zero.
  // Storing the request before calling the hook lets a hook that reads GetRequests find the
  // current one there.
  request.nth = m_counts[{request.protocol, request.msgId}]++;
  m_requests.push_back(request);
  SAnswer answer;
  if (fault) {
    answer = fault(request);
  }
  // Applied after the hook, so with autoAnswer off the hook still runs but cannot bring a reply
  // back.
  if (!autoAnswer) {
    answer.silent = true;
  }
  return answer;
}

void CFakeInstrument::Reply(const Frame& frame) { m_tool.Queue(frame); }

std::vector<SRequest> CFakeInstrument::GetRequests(int protocol, int msgId) const {
  std::vector<SRequest> out;
  for (const SRequest& r : m_requests) {
    if (r.protocol == protocol && r.msgId == msgId) {
      out.push_back(r);
    }
  }
  return out;
}

Frame CFakeInstrument::RpyVersion(int32_t runningNow, uint16_t version, uint16_t build) {
  Ctrl::CRpyVersion msg(m_ctrl);
  msg.running = runningNow;
  msg.version = version;
  msg.build = build;
  return CFakePort::Encode(msg);
}

Frame CFakeInstrument::RpyVersionSpec(int32_t target, uint16_t version, uint16_t build) {
  Ctrl::CRpyVersionSpec msg(m_ctrl);
  msg.target = target;
  msg.version = version;
  msg.build = build;
  return CFakePort::Encode(msg);
}

Frame CFakeInstrument::RpyProtocol(const std::vector<std::pair<int, int>>& list) {
  Ctrl::CRpyProtocol msg(m_ctrl);
  msg.Clear();
  for (const auto& entry : list) {
    msg.SetProtocol(entry.first, entry.second);
  }
  return CFakePort::Encode(msg);
}

Frame CFakeInstrument::RpyInfo(uint16_t count, uint32_t unit) {
  IT::CRpyInfo msg(m_it);
  // The message object holds at most kMaxRegions regions, so a larger count is first encoded at
  // the limit and then extended in the finished frame.
  const uint16_t kept = std::min<uint16_t>(count, IT::CRpyInfo::kMaxRegions);
  msg.blocks[0].count = kept;
  for (uint16_t i = 0; i < kept; ++i) {
    msg.blocks[0].regions[i].word3 = unit;
  }
  Frame frame = CFakePort::Encode(msg);
  if (count > kept) {
    // The codec refuses to write more than 16 regions, which an instrument may still send: the
    // count field (packed16 after the 7 header bytes) is rewritten and region 0 repeated.
    constexpr size_t kCountAt = 7, kCountBytes = 3, kRegionBytes = 15;
    uint8_t packed[kCountBytes] = {};
    Quor::Port::CMsgBuffer field(packed, kCountBytes * 8);
    // Sixteen bits need three bytes of seven bits each, which is why the field can be overwritten
    // in place without moving the regions.
    Quor::Port::WritePacked16(field, count);
    std::copy(packed, packed + kCountBytes, frame.begin() + kCountAt);
    const auto region0 = frame.begin() + kCountAt + kCountBytes;
    // A copy is needed because insert may reallocate the frame and invalidate region0.
    const Frame region(region0, region0 + kRegionBytes);
    for (uint16_t i = kept; i < count; ++i) {
      // Each copy goes right behind the regions already there, ahead of the rest of the frame. For
      // 18 regions with a limit of 16, the inserts land at offsets 250 and 265 and add 30 bytes.
      frame.insert(frame.begin() + kCountAt + kCountBytes + i * kRegionBytes, region.begin(), region.end());
    }
    // The check value covers everything before the last two bytes, so it is recomputed only after
    // the count and the regions are final.
    frame[frame.size() - 2] = Quor::Port::FrameCheck(frame.data(), static_cast<uint32_t>(frame.size() - 2));
  }
  return frame;
}

Frame CFakeInstrument::ITAck(int msgId, uint16_t status) {
  switch (msgId) {
    case IT::CAckXfrBegin::kMsgId: {
      IT::CAckXfrBegin msg(m_it);
      msg.status = status;
      return CFakePort::Encode(msg);
    }
    case IT::CAckXfrData::kMsgId: {
      IT::CAckXfrData msg(m_it);
      msg.status = status;
      return CFakePort::Encode(msg);
    }
    case IT::CAckXfrEnd::kMsgId: {
      IT::CAckXfrEnd msg(m_it);
      msg.status = status;
      return CFakePort::Encode(msg);
    }
    case IT::CAckReset::kMsgId: {
      IT::CAckReset msg(m_it);
      msg.status = status;
      return CFakePort::Encode(msg);
    }
    // Any id not listed above, including the erase acknowledgement, is encoded as CAckErase.
    default: {
      IT::CAckErase msg(m_it);
      msg.status = status;
      return CFakePort::Encode(msg);
    }
  }
}

Frame CFakeInstrument::UIRpyInfo(int32_t status, const std::vector<std::vector<int32_t>>& elements) {
  UI::CRpyInfo msg(m_ui);
  msg.status = status;
  // The count is the full list length, while the loop fills no more than kMaxElements entries. An
  // element with fewer than three numbers is padded with zeros, so {5} becomes 5, 0, 0.
  msg.count = static_cast<int32_t>(elements.size());
  for (size_t i = 0; i < elements.size() && i < UI::CRpyInfo::kMaxElements; ++i) {
    msg.elements[i].first = elements[i].size() > 0 ? elements[i][0] : 0;
    msg.elements[i].second = elements[i].size() > 1 ? elements[i][1] : 0;
    msg.elements[i].third = elements[i].size() > 2 ? elements[i][2] : 0;
  }
  return CFakePort::Encode(msg);
}

Frame CFakeInstrument::UIAck(int msgId, int32_t status) {
  if (msgId == UI::CAckEnd::kMsgId) {
    UI::CAckEnd msg(m_ui);
    msg.status = status;
    return CFakePort::Encode(msg);
  }
  // Any id other than the end acknowledgement produces a begin acknowledgement.
  UI::CAckBegin msg(m_ui);
  msg.status = status;
  return CFakePort::Encode(msg);
}
