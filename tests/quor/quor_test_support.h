#pragma once
// Test doubles for the protocol library: a SysEx port that keeps what it sends and receives
// frames from byte vectors, and handlers of the three protocols that record what reached them.

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "quor/port/packed7.h"
#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"

namespace QuorTest {

using Bytes = std::vector<uint8_t>;

// packed = false makes it a port without the 7-bit restriction: messages take the plain form.
class CTestPort : public Quor::Port::CPortMIDIBase {
public:
  explicit CTestPort(bool packed = true, uint8_t device = 0x7F) : CPortMIDIBase(device), m_packed(packed) {}

  int Send(Quor::Port::CProtocolBase*, Quor::Port::CMsgBuffer& buffer) override {
    sent.assign(buffer.GetData(), buffer.GetData() + buffer.GetBitPos() / 8);
    ++sends;
    return 0;
  }
  void SendSync(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override { Send(handler, buffer); }
  std::string GetPortErrorText(int status) const override {
    return status == Quor::Port::kStatusNotMorvek ? "Not a Morvek MIDI Message" : "Unknown MIDI Error";
  }
  void WriteHeader(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer, int msgId, bool* packed) override {
    CPortMIDIBase::WriteHeader(handler, buffer, msgId, packed);
    if (packed != nullptr) *packed = m_packed;
  }
  void ReadHeader(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer, int msgId,
                  Quor::Port::CMsgHeader* header) override {
    CPortMIDIBase::ReadHeader(handler, buffer, msgId, header);
    if (header != nullptr) header->packed = m_packed;
  }

  // Receives a copy of the frame in an array of exactly its size, as the MIDI port does.
  int Deliver(const Bytes& frame) {
    Bytes exact(frame);
    Quor::Port::CMsgBuffer buffer(exact.data(), static_cast<uint32_t>(exact.size() * 8));
    return Receive(buffer);
  }

  Bytes sent;
  int sends = 0;

private:
  bool m_packed;
};

// What a recording handler saw last: the handler's name, a copy of the message, and the bytes
// of its byte string (copied inside the handler, while they are valid).
struct CRecord {
  std::string handler;
  std::any msg;
  Bytes bytes;
  int calls = 0;

  template <class Msg>
  void Take(const char* name, const Msg& m, const uint8_t* data = nullptr, uint32_t length = 0) {
    handler = name;
    msg = m;
    bytes.assign(data, data + (data != nullptr ? length : 0));
    ++calls;
  }
  template <class Msg>
  const Msg& As() const { return std::any_cast<const Msg&>(msg); }
};

// QUOR_RECORD(RpyVersion) implements OnRpyVersion(CRpyVersion&).
#define QUOR_RECORD(Name) \
  void On##Name(C##Name& m) override { last.Take("On" #Name, m); }
#define QUOR_RECORD_BYTES(Name) \
  void On##Name(C##Name& m) override { last.Take("On" #Name, m, m.data, m.length); }

class CRecordingCtrl : public Quor::Protocol::Ctrl::CCtrlBase {
public:
  using CCtrlBase::CCtrlBase;
  CRecord last;
  using CQryVersion = Quor::Protocol::Ctrl::CQryVersion;
  using CRpyVersion = Quor::Protocol::Ctrl::CRpyVersion;
  using CQryProtocol = Quor::Protocol::Ctrl::CQryProtocol;
  using CRpyProtocol = Quor::Protocol::Ctrl::CRpyProtocol;
  using CReqReboot = Quor::Protocol::Ctrl::CReqReboot;
  using CReqBoot = Quor::Protocol::Ctrl::CReqBoot;
  using CQryVersionSpec = Quor::Protocol::Ctrl::CQryVersionSpec;
  using CRpyVersionSpec = Quor::Protocol::Ctrl::CRpyVersionSpec;
  using CReqSetSerial = Quor::Protocol::Ctrl::CReqSetSerial;
  using CAckSetSerial = Quor::Protocol::Ctrl::CAckSetSerial;
  QUOR_RECORD(ReqSetSerial)
  QUOR_RECORD(QryVersionSpec)
  QUOR_RECORD(ReqBoot)
  QUOR_RECORD(ReqReboot)
  QUOR_RECORD(QryProtocol)
  QUOR_RECORD(QryVersion)
  QUOR_RECORD(AckSetSerial)
  QUOR_RECORD(RpyVersionSpec)
  QUOR_RECORD(RpyProtocol)
  QUOR_RECORD(RpyVersion)
};

class CRecordingIT : public Quor::Protocol::IT::CITBase {
public:
  using CITBase::CITBase;
  CRecord last;
  using CQryInfo = Quor::Protocol::IT::CQryInfo;
  using CRpyInfo = Quor::Protocol::IT::CRpyInfo;
  using CReqXfrBegin = Quor::Protocol::IT::CReqXfrBegin;
  using CAckXfrBegin = Quor::Protocol::IT::CAckXfrBegin;
  using CReqXfrData = Quor::Protocol::IT::CReqXfrData;
  using CAckXfrData = Quor::Protocol::IT::CAckXfrData;
  using CReqXfrEnd = Quor::Protocol::IT::CReqXfrEnd;
  using CAckXfrEnd = Quor::Protocol::IT::CAckXfrEnd;
  using CReqErase = Quor::Protocol::IT::CReqErase;
  using CAckErase = Quor::Protocol::IT::CAckErase;
  using CReqReset = Quor::Protocol::IT::CReqReset;
  using CAckReset = Quor::Protocol::IT::CAckReset;
  using CReqChecksum = Quor::Protocol::IT::CReqChecksum;
  using CRpyChecksum = Quor::Protocol::IT::CRpyChecksum;
  using CReqMemDump = Quor::Protocol::IT::CReqMemDump;
  using CAckMemDump = Quor::Protocol::IT::CAckMemDump;
  using CReqMemWrite = Quor::Protocol::IT::CReqMemWrite;
  using CAckMemWrite = Quor::Protocol::IT::CAckMemWrite;
  using CReqUpdRefChecksum = Quor::Protocol::IT::CReqUpdRefChecksum;
  using CAckUpdRefChecksum = Quor::Protocol::IT::CAckUpdRefChecksum;
  QUOR_RECORD(ReqUpdRefChecksum)
  QUOR_RECORD(ReqChecksum)
  QUOR_RECORD_BYTES(ReqMemWrite)
  QUOR_RECORD(ReqMemDump)
  QUOR_RECORD(ReqReset)
  QUOR_RECORD(ReqErase)
  QUOR_RECORD(ReqXfrEnd)
  QUOR_RECORD_BYTES(ReqXfrData)
  QUOR_RECORD(ReqXfrBegin)
  QUOR_RECORD(QryInfo)
  QUOR_RECORD(AckUpdRefChecksum)
  QUOR_RECORD(RpyChecksum)
  QUOR_RECORD(AckMemWrite)
  QUOR_RECORD_BYTES(AckMemDump)
  QUOR_RECORD(AckReset)
  QUOR_RECORD(AckErase)
  QUOR_RECORD(AckXfrEnd)
  QUOR_RECORD(AckXfrData)
  QUOR_RECORD(AckXfrBegin)
  QUOR_RECORD(RpyInfo)
};

class CRecordingUI : public Quor::Protocol::UI::CUIBase {
public:
  using CUIBase::CUIBase;
  CRecord last;
  using CReqBegin = Quor::Protocol::UI::CReqBegin;
  using CAckBegin = Quor::Protocol::UI::CAckBegin;
  using CReqEnd = Quor::Protocol::UI::CReqEnd;
  using CAckEnd = Quor::Protocol::UI::CAckEnd;
  using CQryInfo = Quor::Protocol::UI::CQryInfo;
  using CRpyInfo = Quor::Protocol::UI::CRpyInfo;
  using CReqText = Quor::Protocol::UI::CReqText;
  using CReqProgress = Quor::Protocol::UI::CReqProgress;
  QUOR_RECORD(ReqProgress)
  QUOR_RECORD(ReqText)
  QUOR_RECORD(QryInfo)
  QUOR_RECORD(ReqEnd)
  QUOR_RECORD(ReqBegin)
  QUOR_RECORD(RpyInfo)
  QUOR_RECORD(AckEnd)
  QUOR_RECORD(AckBegin)
};

#undef QUOR_RECORD
#undef QUOR_RECORD_BYTES

// A port with one recording handler of each protocol registered.
struct CLink {
  explicit CLink(bool packed = true, int itVersion = 1)
      : port(packed), ctrl(&port), it(&port, itVersion), ui(&port) {
    port.RegisterProtocol(&ctrl);
    port.RegisterProtocol(&it);
    port.RegisterProtocol(&ui);
  }
  CTestPort port;
  CRecordingCtrl ctrl;
  CRecordingIT it;
  CRecordingUI ui;
};

// Encodes a message into a fresh array of `size` bytes; the frame's bytes, or empty when
// Encode returned 0.
template <class Msg>
Bytes EncodeFrame(Msg& msg, size_t size = 1024) {
  Bytes array(size, 0);
  Quor::Port::CMsgBuffer buffer(array.data(), static_cast<uint32_t>(size * 8));
  const uint32_t length = msg.Encode(buffer);
  array.resize(length);
  return array;
}

inline Bytes Hex(const std::string& text) {
  Bytes out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

// Rewrites the checksum byte of a frame after a test changed its bytes.
inline void FixChecksum(Bytes& frame) {
  const uint16_t crc = Quor::Port::Crc16(frame.data(), static_cast<uint32_t>(frame.size() - 2), 0xFFFF);
  frame[frame.size() - 2] = static_cast<uint8_t>((crc >> 9) & 0x7F);
}

// One frame of the wire written out by hand from the format, to be checked both ways: the
// message that `encode` builds and encodes gives exactly these bytes, and the frame received
// through a port reaches `handler`, where `check` looks at the decoded fields.
template <class Base>
struct SWireRow {
  const char* name;
  const char* frame;
  std::function<Bytes(Base*)> encode;
  const char* handler;
  std::function<void(const CRecord&)> check;
};

template <class Base>
void PrintTo(const SWireRow<Base>& row, std::ostream* out) {
  *out << row.name;
}

template <class Base>
void ExpectBothWays(const SWireRow<Base>& row, CTestPort& port, Base* protocol, const CRecord& last) {
  EXPECT_EQ(row.encode(protocol), Hex(row.frame)) << "encoding";
  EXPECT_EQ(port.Deliver(Hex(row.frame)), Quor::Port::kStatusOK);
  ASSERT_EQ(last.calls, 1);
  EXPECT_EQ(last.handler, row.handler);
  row.check(last);
}

template <class Row>
std::string WireRowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

}  // namespace QuorTest
