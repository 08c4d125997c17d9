#pragma once
// Display protocol messages: protocol 6, version 1. No packed encodings: every field is a
// `byte` (the low byte of the value) or a `u32` (4 bytes, big-endian), the same in both forms.
//
//   F0 7D 7F dev 06 01 id  payload  crc7 F7
//
//   id  message        payload, in wire order                                       bytes
//   0   CReqBegin      -                                                            0
//   1   CAckBegin      status u32                                                   4
//   2   CReqEnd        -                                                            0
//   3   CAckEnd        status u32                                                   4
//   4   CQryInfo       -                                                            0
//   5   CRpyInfo       status u32, count byte, min(count, 8) x (first second third byte)  5 + 3k
//   6   CReqText       element byte, param1 byte, param2 byte, length u32, length chars   7 + n
//   7   CReqProgress   element byte, param1 byte, param2 byte, value byte           4
//
// Example: CReqText, element 0, "ABC" is F0 7D 7F 7F 06 01 06 00 00 00 00 00 00 03 41 42 43 17 F7.
//
// On a 7-bit port a value or character that would put a byte of 0x80 or more into the frame is
// not sent: Encode returns 0. On receipt a text longer than 32 characters is cut to 32 and a
// count of 8 or more is read as 8; a frame too short for what its fields announce is dropped.

#include <cstdint>

#include "quor/port/msg_base.h"

namespace Quor::Protocol::UI {

class CUIBase;

constexpr int kUIProtocolId = 6;
constexpr int kUIVersion = 1;
// The protocol's name in a trace line.
constexpr const char* kUIProtocolName = "display";
// Whether a received frame of this protocol version reaches a handler.
constexpr bool AcceptsVersion(int version) { return version == kUIVersion; }
// The class name of the message with this id ("CReqText"), or nullptr for an id the protocol
// does not have.
const char* MessageName(int msgId);

using Quor::Port::CMsgBuffer;

class CReqBegin final : public Quor::Port::CFieldMessage<CReqBegin> {
public:
  static constexpr int kMsgId = 0;
  explicit CReqBegin(CUIBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

class CAckBegin final : public Quor::Port::CFieldMessage<CAckBegin> {
public:
  static constexpr int kMsgId = 1;
  explicit CAckBegin(CUIBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.U32(status);
  }

  int32_t status = 1;  // 0: accepted
};

class CReqEnd final : public Quor::Port::CFieldMessage<CReqEnd> {
public:
  static constexpr int kMsgId = 2;
  explicit CReqEnd(CUIBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

class CAckEnd final : public Quor::Port::CFieldMessage<CAckEnd> {
public:
  static constexpr int kMsgId = 3;
  explicit CAckEnd(CUIBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.U32(status);
  }

  int32_t status = 1;  // 0: accepted
};

class CQryInfo final : public Quor::Port::CFieldMessage<CQryInfo> {
public:
  static constexpr int kMsgId = 4;
  explicit CQryInfo(CUIBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

// The instrument's display elements. Encode writes the stored count unchanged and then
// min(count, 8) elements; Decode stores min(count, 8) and reads that many.
class CRpyInfo final : public Quor::Port::CFieldMessage<CRpyInfo> {
public:
  static constexpr int kMsgId = 5;
  static constexpr int kMaxElements = 8;
  struct CElement {
    int32_t first = 0, second = 0, third = 0;
  };

  explicit CRpyInfo(CUIBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.U32(status);
    const int listed = io.Count(count, kMaxElements);
    for (int i = 0; i < listed; ++i) {
      io.Byte(elements[i].first);
      io.Byte(elements[i].second);
      io.Byte(elements[i].third);
    }
  }

  int32_t status = 1;  // 0: the instrument answers with its elements
  int32_t count = 0;
  CElement elements[kMaxElements];
};

class CReqText final : public Quor::Port::CFieldMessage<CReqText> {
public:
  static constexpr int kMsgId = 6;
  static constexpr int kTextSize = 33;  // not terminated when all 33 are used
  static constexpr int kMaxReceivedText = 32;
  explicit CReqText(CUIBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte(element);
    io.Byte(param1);
    io.Byte(param2);
    io.Text(text, kMaxReceivedText);
  }

  // Copies at most 33 characters of value (nullptr: empty) and clears the rest of the field.
  void SetText(const char* value);

  int32_t element = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  char text[kTextSize] = {};
};

class CReqProgress final : public Quor::Port::CFieldMessage<CReqProgress> {
public:
  static constexpr int kMsgId = 7;
  explicit CReqProgress(CUIBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte(element);
    io.Byte(param1);
    io.Byte(param2);
    io.Byte(value);
  }

  int32_t element = 0;
  int32_t param1 = 0;
  int32_t param2 = 0;
  int32_t value = 0;
};

}  // namespace Quor::Protocol::UI

// Either header brings the whole protocol.
#include "quor/protocol/ui/ui_base.h"
