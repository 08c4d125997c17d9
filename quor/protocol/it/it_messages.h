#pragma once
// Image transfer protocol messages: protocol 2; the frame carries the version of the sending
// protocol object (the transfer client uses 1, the protocol base accepts 0, 1 and 2).
//
//   F0 7D 7F dev 02 ver id  payload  crc7 F7
//
// Even ids are requests, the next odd id is the reply. Fields in wire order; packed16 = 3
// bytes, packed32 = 5 bytes, packed bytes of n = ceil(8n / 7) bytes, byte = 1 byte (plain
// form: 2, 4, n and 1 bytes). Frame bytes in the packed form:
//
//   id  message             fields                                                    frame
//   0   CQryInfo            -                                                         9
//   1   CRpyInfo            3 x (count packed16, count x (word1 word2 word3 packed32)) 18 + 15/region
//   2   CReqXfrBegin        word1 p16, word2 p16, address p32, size p32                25
//   3   CAckXfrBegin        status p16                                                12
//   4   CReqXfrData         length p32, data packed bytes                             14 + ceil(8n/7)
//   5   CAckXfrData         status p16                                                12
//   6   CReqXfrEnd          checksum p16                                              12
//   7   CAckXfrEnd          status p16                                                12
//   8   CReqErase           word1 p16, word2 p16, block p32                           20
//   9   CAckErase           status p16                                                12
//   10  CReqReset           -                                                         9
//   11  CAckReset           status p16                                                12
//   12  CReqChecksum        byte1 byte, byte2 byte, word3 p32, word4 p32              21
//   13  CRpyChecksum        byte1 byte, word2 p32                                     15
//   14  CReqMemDump         word1 p16, word2 p16, word3 p32, word4 p32                25
//   15  CAckMemDump         word1 p16, length p32, data packed bytes                  17 + ceil(8n/7)
//   16  CReqMemWrite        word1 p16, word2 p16, word3 p32, [word4 p32 when the own
//                           protocol's version >= 1], length p32, data packed bytes   30 + ceil(8n/7)
//   17  CAckMemWrite        word1 p16, word2 p32                                      17
//   18  CReqUpdRefChecksum  -                                                         9
//   19  CAckUpdRefChecksum  status p16                                                12
//
// Out of the format, so refused by Encode (0) and dropped on receipt: a byte string longer than
// the 1024-byte receive area or than the bytes that arrived, a `byte` field of 0x80 or more on a
// 7-bit port. A CRpyInfo block count above 16 is refused by Encode too, but a received one whose
// frame holds all its regions is decoded, so the transfer client can tell the user that the
// instrument's memory information is unusable instead of waiting for a timeout.
//
// A decoded byte string points into the receive area shared by all messages of this thread
// (packed form) or into the received frame (plain form): valid until the next decode of a
// message with a byte string, so a handler copies what it keeps.

#include <cstdint>

#include "quor/port/msg_base.h"
#include "quor/port/packed7.h"

namespace Quor::Protocol::IT {

class CITBase;

constexpr int kITProtocolId = 2;
// The version the transfer client speaks; the base accepts 0 to kITMaxVersion.
constexpr int kITVersion = 1;
constexpr int kITMaxVersion = 2;
// The protocol's name in a trace line.
constexpr const char* kITProtocolName = "transfer";
// Whether a received frame of this protocol version reaches a handler.
constexpr bool AcceptsVersion(int version) { return version >= 0 && version <= kITMaxVersion; }
// The class name of the message with this id ("CAckXfrData"), or nullptr for an id the protocol
// does not have.
const char* MessageName(int msgId);

using Quor::Port::CMsgBuffer;

// Messages without fields.
class CQryInfo final : public Quor::Port::CFieldMessage<CQryInfo> {
public:
  static constexpr int kMsgId = 0;
  explicit CQryInfo(CITBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

class CReqReset final : public Quor::Port::CFieldMessage<CReqReset> {
public:
  static constexpr int kMsgId = 10;
  explicit CReqReset(CITBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

class CReqUpdRefChecksum final : public Quor::Port::CFieldMessage<CReqUpdRefChecksum> {
public:
  static constexpr int kMsgId = 18;
  explicit CReqUpdRefChecksum(CITBase* protocol);
  template <class Io>
  void Fields(Io&) {}
};

// The memory information. The transfer client uses word3 of region 0 of block 0: the flash
// erase unit in bytes.
class CRpyInfo final : public Quor::Port::CFieldMessage<CRpyInfo> {
public:
  static constexpr int kMsgId = 1;
  static constexpr int kMaxRegions = 16;
  static constexpr int kBlocks = 3;
  struct CRegion {
    uint32_t word1 = 0, word2 = 0, word3 = 0;
  };
  struct CBlock {
    // As received, it may exceed kMaxRegions; only the first kMaxRegions regions are kept.
    uint16_t count = 0;
    CRegion regions[kMaxRegions];
  };

  explicit CRpyInfo(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    for (CBlock& block : blocks) {
      io.Packed16(block.count);
      if (!io.Sendable(block.count, kMaxRegions)) return;
      for (int r = 0; r < block.count && io.Good(); ++r) {
        // Regions beyond the kept ones are read over: the frame must still hold every one.
        CRegion overflow;
        CRegion& region = r < kMaxRegions ? block.regions[r] : overflow;
        io.Packed32(region.word1);
        io.Packed32(region.word2);
        io.Packed32(region.word3);
      }
    }
  }

  CBlock blocks[kBlocks];
};

class CReqXfrBegin final : public Quor::Port::CFieldMessage<CReqXfrBegin> {
public:
  static constexpr int kMsgId = 2;
  explicit CReqXfrBegin(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(word1);
    io.Packed16(word2);
    io.Packed32(address);
    io.Packed32(size);
  }

  uint16_t word1 = 0;
  uint16_t word2 = 0;
  uint32_t address = 0;
  uint32_t size = 0;
};

// The six acknowledgements that carry only a status (0 = success). They differ only in
// their message id.
class CAckBase : public Quor::Port::CFieldMessage<CAckBase> {
public:
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(status);
  }
  int GetMsgId() const { return m_msgId; }

  uint16_t status = 0;

protected:
  CAckBase(CITBase* protocol, int msgId);
  ~CAckBase() = default;

private:
  int m_msgId;
};

class CAckXfrBegin final : public CAckBase {
public:
  static constexpr int kMsgId = 3;
  explicit CAckXfrBegin(CITBase* protocol) : CAckBase(protocol, kMsgId) {}
};

class CAckXfrData final : public CAckBase {
public:
  static constexpr int kMsgId = 5;
  explicit CAckXfrData(CITBase* protocol) : CAckBase(protocol, kMsgId) {}
};

class CAckXfrEnd final : public CAckBase {
public:
  static constexpr int kMsgId = 7;
  explicit CAckXfrEnd(CITBase* protocol) : CAckBase(protocol, kMsgId) {}
};

class CAckErase final : public CAckBase {
public:
  static constexpr int kMsgId = 9;
  explicit CAckErase(CITBase* protocol) : CAckBase(protocol, kMsgId) {}
};

class CAckReset final : public CAckBase {
public:
  static constexpr int kMsgId = 11;
  explicit CAckReset(CITBase* protocol) : CAckBase(protocol, kMsgId) {}
};

class CAckUpdRefChecksum final : public CAckBase {
public:
  static constexpr int kMsgId = 19;
  explicit CAckUpdRefChecksum(CITBase* protocol) : CAckBase(protocol, kMsgId) {}
};

// One block of a section. On sending, data points into the sender's memory (not owned).
class CReqXfrData final : public Quor::Port::CFieldMessage<CReqXfrData> {
public:
  static constexpr int kMsgId = 4;
  explicit CReqXfrData(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed32(length);
    io.ByteString(length, data);
  }

  uint32_t length = 0;
  const uint8_t* data = nullptr;
};

class CReqXfrEnd final : public Quor::Port::CFieldMessage<CReqXfrEnd> {
public:
  static constexpr int kMsgId = 6;
  explicit CReqXfrEnd(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(checksum);
  }

  uint16_t checksum = 0;  // Sum16 of the section's bytes
};

class CReqErase final : public Quor::Port::CFieldMessage<CReqErase> {
public:
  static constexpr int kMsgId = 8;
  explicit CReqErase(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(word1);
    io.Packed16(word2);
    io.Packed32(block);
  }

  uint16_t word1 = 0;
  uint16_t word2 = 0;
  uint32_t block = 0;  // byte address / erase unit
};

class CReqChecksum final : public Quor::Port::CFieldMessage<CReqChecksum> {
public:
  static constexpr int kMsgId = 12;
  explicit CReqChecksum(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte(byte1);
    io.Byte(byte2);
    io.Packed32(word3);
    io.Packed32(word4);
  }

  uint8_t byte1 = 0;
  uint8_t byte2 = 0;
  uint32_t word3 = 0;
  uint32_t word4 = 0;
};

class CRpyChecksum final : public Quor::Port::CFieldMessage<CRpyChecksum> {
public:
  static constexpr int kMsgId = 13;
  explicit CRpyChecksum(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Byte(byte1);
    io.Packed32(word2);
  }

  uint8_t byte1 = 0;
  uint32_t word2 = 0;
};

class CReqMemDump final : public Quor::Port::CFieldMessage<CReqMemDump> {
public:
  static constexpr int kMsgId = 14;
  explicit CReqMemDump(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(word1);
    io.Packed16(word2);
    io.Packed32(word3);
    io.Packed32(word4);
  }

  uint16_t word1 = 0;
  uint16_t word2 = 0;
  uint32_t word3 = 0;
  uint32_t word4 = 0;
};

class CAckMemDump final : public Quor::Port::CFieldMessage<CAckMemDump> {
public:
  static constexpr int kMsgId = 15;
  explicit CAckMemDump(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(word1);
    io.Packed32(length);
    io.ByteString(length, data);
  }

  uint16_t word1 = 0;
  uint32_t length = 0;
  const uint8_t* data = nullptr;
};

// word4 travels only when the version of this message's own protocol object is 1 or more,
// on both sides; the version in a received header does not decide it.
class CReqMemWrite final : public Quor::Port::CFieldMessage<CReqMemWrite> {
public:
  static constexpr int kMsgId = 16;
  explicit CReqMemWrite(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(word1);
    io.Packed16(word2);
    io.Packed32(word3);
    if (HasWord4()) io.Packed32(word4);
    io.Packed32(length);
    io.ByteString(length, data);
  }
  bool HasWord4() const;

  uint16_t word1 = 0;
  uint16_t word2 = 0;
  uint32_t word3 = 0;
  uint32_t word4 = 0;
  uint32_t length = 0;
  const uint8_t* data = nullptr;
};

class CAckMemWrite final : public Quor::Port::CFieldMessage<CAckMemWrite> {
public:
  static constexpr int kMsgId = 17;
  explicit CAckMemWrite(CITBase* protocol);
  template <class Io>
  void Fields(Io& io) {
    io.Packed16(word1);
    io.Packed32(word2);
  }

  uint16_t word1 = 0;
  uint32_t word2 = 0;
};

}  // namespace Quor::Protocol::IT

// Either header brings the whole protocol.
#include "quor/protocol/it/it_base.h"
