#pragma once
// Control protocol messages: protocol 7, version 0.
//
//   F0 7D 7F dev 07 00 id  payload  crc7 F7
//
//   id  message           payload, in wire order (packed form / plain form)
//   0   CQryVersion       -
//   1   CRpyVersion       info1 byte7, info2 byte7, info3 packed16, running byte7, info4 byte7,
//                         version packed16, build packed16, info5 packed32      18 / 14 bytes
//   2   CQryProtocol      -
//   3   CRpyProtocol      count byte, then count x (protocol byte, version byte)   1 + 2n
//   4   CReqReboot        target byte7                                          1
//   5   CReqBoot          value packed32                                        5 / 4
//   6   CQryVersionSpec   target byte                                           1
//   7   CRpyVersionSpec   target byte, version packed16, build packed16         7 / 5
//   8   CReqSetSerial     serial packed32                                       5 / 4
//   9   CAckSetSerial     status byte                                           1
//
// byte7 is sent with bit 7 cleared in the packed form; a `byte` field must be below 0x80 on a
// 7-bit port, else Encode refuses the message (returns 0).
//
// Example: CQryVersion is F0 7D 7F 7F 07 00 00 5F F7.

#include <cstdint>

#include "quor/port/msg_base.h"

namespace Quor::Protocol::Ctrl {

class CCtrlBase;

constexpr int kCtrlProtocolId = 7;
constexpr int kCtrlVersion = 0;
// The protocol's name in a trace line.
constexpr const char* kCtrlProtocolName = "control";
// Whether a received frame of this protocol version reaches a handler.
constexpr bool AcceptsVersion(int version) { return version == kCtrlVersion; }
// The class name of the message with this id ("CRpyVersion"), or nullptr for an id the protocol
// does not have.
const char* MessageName(int msgId);
// `target` values: the OS, no such software (in a reply), the boot code (update mode).
constexpr int kTargetOS = 0;
constexpr int kTargetUnknown = 3;
constexpr int kTargetBoot = 4;
// `version` and `build` of a CRpyVersionSpec that cannot tell.
constexpr uint16_t kVersionUnknown = 0xFFFF;

using Quor::Port::CMsgBuffer;

class CQryVersion final : public Quor::Port::CFieldMessage<CQryVersion> {
public:
  static constexpr int kMsgId = 0;
  explicit CQryVersion(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

class CRpyVersion final : public Quor::Port::CFieldMessage<CRpyVersion> {
public:
  static constexpr int kMsgId = 1;
  explicit CRpyVersion(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte7(info1);
    io.Byte7(info2);
    io.Packed16(info3);
    io.Byte7(running);
    io.Byte7(info4);
    io.Packed16(version);
    io.Packed16(build);
    io.Packed32(info5);
  }

  uint8_t info1 = 0;
  uint8_t info2 = 0;
  uint16_t info3 = 0;
  int32_t running = 0;  // the software now running: kTargetOS or kTargetBoot
  int32_t info4 = 0;
  uint16_t version = 0;
  uint16_t build = 0;
  uint32_t info5 = 0;
};

class CQryProtocol final : public Quor::Port::CFieldMessage<CQryProtocol> {
public:
  static constexpr int kMsgId = 2;
  explicit CQryProtocol(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

// The protocols the sender supports, with their versions. Pairs with a protocol number of 15
// or more are skipped on receipt; the ones after them are still read.
// Its Encode and Decode are written out rather than listed as fields: the count is derived from
// the table on sending, and the table is rebuilt from the pairs on receipt.
class CRpyProtocol final : public Quor::Port::CMsgBase {
public:
  static constexpr int kMsgId = 3;
  static constexpr int kProtocols = 15;
  explicit CRpyProtocol(CCtrlBase* protocol);
  uint32_t Encode(CMsgBuffer& buffer) override;
  uint32_t Decode(CMsgBuffer& buffer) override;

  bool IsSupported(int p) const { return p >= 0 && p < kProtocols && m_supported[p]; }
  int GetVersion(int p) const { return p >= 0 && p < kProtocols ? m_version[p] : 0; }
  // Lists protocol p (0..14; others are ignored) with the given version.
  void SetProtocol(int p, int version);
  // Clears every flag and version, as after construction.
  void Clear();

private:
  bool m_supported[kProtocols];
  int32_t m_version[kProtocols];
};

class CReqReboot final : public Quor::Port::CFieldMessage<CReqReboot> {
public:
  static constexpr int kMsgId = 4;
  explicit CReqReboot(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte7(target);
  }

  int32_t target = 0;
};

class CReqBoot final : public Quor::Port::CFieldMessage<CReqBoot> {
public:
  static constexpr int kMsgId = 5;
  explicit CReqBoot(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed32(value);
  }

  uint32_t value = 0;
};

class CQryVersionSpec final : public Quor::Port::CFieldMessage<CQryVersionSpec> {
public:
  static constexpr int kMsgId = 6;
  explicit CQryVersionSpec(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte(target);
  }

  int32_t target = 0;
};

class CRpyVersionSpec final : public Quor::Port::CFieldMessage<CRpyVersionSpec> {
public:
  static constexpr int kMsgId = 7;
  explicit CRpyVersionSpec(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte(target);
    io.Packed16(version);
    io.Packed16(build);
  }

  uint16_t GetVersion() const { return version; }
  uint16_t GetBuild() const { return build; }

  int32_t target = kTargetUnknown;
  uint16_t version = kVersionUnknown;
  uint16_t build = kVersionUnknown;
};

class CReqSetSerial final : public Quor::Port::CFieldMessage<CReqSetSerial> {
public:
  static constexpr int kMsgId = 8;
  explicit CReqSetSerial(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed32(serial);
  }

  uint32_t serial = 0;
};

class CAckSetSerial final : public Quor::Port::CFieldMessage<CAckSetSerial> {
public:
  static constexpr int kMsgId = 9;
  explicit CAckSetSerial(CCtrlBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte(status);
  }

  int32_t status = 0;
};

}  // namespace Quor::Protocol::Ctrl

// Either header brings the whole protocol.
#include "quor/protocol/ctrl/ctrl_base.h"
