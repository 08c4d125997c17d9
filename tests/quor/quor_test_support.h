#pragma once
// Test doubles for the protocol library: a SysEx port that keeps what it sends and receives
// frames from byte vectors, handlers of the three protocols that record what reached them, and
// the comparer that lists a message's field values by running its Fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "quor/port/checksum.h"
#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"
#include "tests/quor/every_handler.h"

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
  void WriteHeader(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer, int msgId,
                   bool* packed) override {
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
  const Msg& As() const {
    return std::any_cast<const Msg&>(msg);
  }
};

// The visitor of the recording handlers: keeps the last message, and the bytes of its byte
// string while they are valid.
struct CRecorder {
  CRecord last;
  template <class Msg>
  void Visit(const char* handler, Msg& m) {
    if constexpr (HasByteString<Msg>::value)
      last.Take(handler, m, m.data, m.length);
    else
      last.Take(handler, m);
  }
};

using CRecordingCtrl = CCtrlHandlers<CRecorder>;
using CRecordingIT = CITHandlers<CRecorder>;
using CRecordingUI = CUIHandlers<CRecorder>;

// A port with one recording handler of each protocol registered.
struct CLink {
  explicit CLink(bool packed = true, int itVersion = 1) : port(packed), ctrl(&port), it(&port, itVersion), ui(&port) {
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

// The values of a message's fields in wire order, read through its own Fields, for comparing
// a sent message with the one received. Byte strings are left to the caller: a received one
// points into a scratch area that the next frame reuses.
class CFieldValues {
public:
  template <class T>
  void Byte7(T& value) {
    values.push_back(static_cast<int64_t>(value));
  }
  template <class T>
  void Byte(T& value) {
    values.push_back(static_cast<int64_t>(value));
  }
  void Packed16(uint16_t& value) { values.push_back(value); }
  void Packed32(uint32_t& value) { values.push_back(value); }
  template <class T>
  void U32(T& value) {
    values.push_back(static_cast<int64_t>(value));
  }
  void ByteString(uint32_t, const uint8_t*&) {}
  template <class T>
  int Count(T& count, int max) {
    values.push_back(static_cast<int64_t>(count));
    return std::clamp(static_cast<int>(count), 0, max);
  }
  bool Sendable(uint32_t count, uint32_t max) { return count <= max; }
  bool Good() const { return true; }
  template <size_t N>
  void Text(char (&text)[N], uint32_t) {
    for (size_t i = 0; i < N && text[i] != '\0'; ++i) values.push_back(text[i]);
  }

  std::vector<int64_t> values;
};

template <class Msg>
std::vector<int64_t> FieldValues(const Msg& message) {
  Msg copy(message);
  CFieldValues io;
  copy.Fields(io);
  return io.values;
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
  frame[frame.size() - 2] = Quor::Port::FrameCheck(frame.data(), static_cast<uint32_t>(frame.size() - 2));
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
