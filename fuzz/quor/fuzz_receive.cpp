// Feeds arbitrary bytes to Receive of a SysEx port with the three protocol bases registered.
//
// Input byte 0 chooses the set-up (the frame itself starts at byte 0 too, whose value Receive
// ignores): bit 0 plain form instead of packed, bit 1 image transfer version 0 instead of 1,
// bits 2..6 the size of the array each decoded message is encoded into again (0: 2048 bytes),
// bit 7 set the checksum byte right before Receive, so that mutated payloads get past the
// checksum check and reach the decoders.
//
// Every handler reads every field and every byte of a byte string, then encodes the message
// again. When that fits, the frame must be valid SysEx (packed form), must be received on a
// second port without error, and the message decoded there must encode to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "quor/port/packed7.h"
#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"

namespace {

using Quor::Port::CMsgBuffer;

volatile uint32_t g_sink;

[[noreturn]] void Fail(const char* what) {
  __builtin_fprintf(stderr, "fuzz_receive: %s\n", what);
  std::abort();
}

class CFuzzPort : public Quor::Port::CPortMIDIBase {
public:
  explicit CFuzzPort(bool packed) : CPortMIDIBase(0x7F), m_packed(packed) {}
  int Send(Quor::Port::CProtocolBase*, CMsgBuffer&) override { return 0; }
  void SendSync(Quor::Port::CProtocolBase*, CMsgBuffer&) override {}
  std::string GetPortErrorText(int) const override { return "Unknown MIDI Error"; }
  void WriteHeader(Quor::Port::CProtocolBase* h, CMsgBuffer& b, int id, bool* packed) override {
    CPortMIDIBase::WriteHeader(h, b, id, packed);
    if (packed != nullptr) *packed = m_packed;
  }
  void ReadHeader(Quor::Port::CProtocolBase* h, CMsgBuffer& b, int id, Quor::Port::CMsgHeader* header) override {
    CPortMIDIBase::ReadHeader(h, b, id, header);
    if (header != nullptr) header->packed = m_packed;
  }
  bool IsPacked() const { return m_packed; }

private:
  bool m_packed;
};

template <class M, class = void>
struct HasByteString : std::false_type {};
template <class M>
struct HasByteString<M, std::void_t<decltype(std::declval<M>().data)>> : std::true_type {};

// The first-level handlers re-encode into `reencode`; the second level compares with it.
struct CStage {
  CFuzzPort* next = nullptr;  // null on the second level
  struct CStage* peer = nullptr;
  uint8_t* reencode = nullptr;
  uint32_t reencodeSize = 0;
  uint32_t reencodedLength = 0;
  int secondLevelCalls = 0;
};

template <class M>
void Handle(M& m, CStage& stage) {
  // Every field: the object's bytes; every byte of a byte string.
  unsigned char raw[sizeof(M)];
  std::memcpy(raw, static_cast<const void*>(&m), sizeof(M));
  uint32_t h = 0;
  for (unsigned char c : raw) h = h * 31 + c;
  if constexpr (HasByteString<M>::value) {
    if (m.length > 0 && m.data == nullptr) Fail("decoded byte string without bytes");
    for (uint32_t i = 0; i < m.length; ++i) h = h * 31 + m.data[i];
  }
  g_sink = g_sink + h;

  if (stage.next != nullptr) {
    CMsgBuffer out(stage.reencode, stage.reencodeSize * 8);
    const uint32_t length = m.Encode(out);
    if (length == 0) return;
    if (length > stage.reencodeSize) Fail("Encode reported more bytes than the array holds");
    if (stage.next->IsPacked()) {
      for (uint32_t i = 1; i + 1 < length; ++i)
        if (stage.reencode[i] >= 0x80) Fail("packed frame with a byte of 0x80 or more");
    }
    stage.peer->reencodedLength = length;
    const int callsBefore = stage.peer->secondLevelCalls;
    CMsgBuffer again(stage.reencode, length * 8);
    if (stage.next->Receive(again) != 0) Fail("a frame we encoded was not received");
    if (stage.peer->secondLevelCalls != callsBefore + 1) Fail("a frame we encoded reached no handler");
  } else {
    ++stage.secondLevelCalls;
    static uint8_t second[4096];
    CMsgBuffer out(second, sizeof second * 8);
    const uint32_t length = m.Encode(out);
    if (length != stage.reencodedLength || std::memcmp(second, stage.reencode, length) != 0)
      Fail("decode and encode again is not stable");
  }
}

#define FUZZ_HANDLE(Name) \
  void On##Name(C##Name& m) override { Handle(m, stage); }

class CFuzzCtrl : public Quor::Protocol::Ctrl::CCtrlBase {
public:
  CFuzzCtrl(Quor::Port::CPortBase* port, CStage& s) : CCtrlBase(port), stage(s) {}
  CStage& stage;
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
  FUZZ_HANDLE(ReqSetSerial)
  FUZZ_HANDLE(QryVersionSpec)
  FUZZ_HANDLE(ReqBoot)
  FUZZ_HANDLE(ReqReboot)
  FUZZ_HANDLE(QryProtocol)
  FUZZ_HANDLE(QryVersion)
  FUZZ_HANDLE(AckSetSerial)
  FUZZ_HANDLE(RpyVersionSpec)
  FUZZ_HANDLE(RpyProtocol)
  FUZZ_HANDLE(RpyVersion)
};

class CFuzzIT : public Quor::Protocol::IT::CITBase {
public:
  CFuzzIT(Quor::Port::CPortBase* port, int version, CStage& s) : CITBase(port, version), stage(s) {}
  CStage& stage;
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
  FUZZ_HANDLE(ReqUpdRefChecksum)
  FUZZ_HANDLE(ReqChecksum)
  FUZZ_HANDLE(ReqMemWrite)
  FUZZ_HANDLE(ReqMemDump)
  FUZZ_HANDLE(ReqReset)
  FUZZ_HANDLE(ReqErase)
  FUZZ_HANDLE(ReqXfrEnd)
  FUZZ_HANDLE(ReqXfrData)
  FUZZ_HANDLE(ReqXfrBegin)
  FUZZ_HANDLE(QryInfo)
  FUZZ_HANDLE(AckUpdRefChecksum)
  FUZZ_HANDLE(RpyChecksum)
  FUZZ_HANDLE(AckMemWrite)
  FUZZ_HANDLE(AckMemDump)
  FUZZ_HANDLE(AckReset)
  FUZZ_HANDLE(AckErase)
  FUZZ_HANDLE(AckXfrEnd)
  FUZZ_HANDLE(AckXfrData)
  FUZZ_HANDLE(AckXfrBegin)
  FUZZ_HANDLE(RpyInfo)
};

class CFuzzUI : public Quor::Protocol::UI::CUIBase {
public:
  CFuzzUI(Quor::Port::CPortBase* port, CStage& s) : CUIBase(port), stage(s) {}
  CStage& stage;
  using CReqBegin = Quor::Protocol::UI::CReqBegin;
  using CAckBegin = Quor::Protocol::UI::CAckBegin;
  using CReqEnd = Quor::Protocol::UI::CReqEnd;
  using CAckEnd = Quor::Protocol::UI::CAckEnd;
  using CQryInfo = Quor::Protocol::UI::CQryInfo;
  using CRpyInfo = Quor::Protocol::UI::CRpyInfo;
  using CReqText = Quor::Protocol::UI::CReqText;
  using CReqProgress = Quor::Protocol::UI::CReqProgress;
  FUZZ_HANDLE(ReqProgress)
  FUZZ_HANDLE(ReqText)
  FUZZ_HANDLE(QryInfo)
  FUZZ_HANDLE(ReqEnd)
  FUZZ_HANDLE(ReqBegin)
  FUZZ_HANDLE(RpyInfo)
  FUZZ_HANDLE(AckEnd)
  FUZZ_HANDLE(AckBegin)
};

#undef FUZZ_HANDLE

// One port with the three protocols registered.
struct CSide {
  CSide(bool packed, int itVersion, CStage& stage)
      : port(packed), ctrl(&port, stage), it(&port, itVersion, stage), ui(&port, stage) {
    port.RegisterProtocol(&ctrl);
    port.RegisterProtocol(&it);
    port.RegisterProtocol(&ui);
  }
  CFuzzPort port;
  CFuzzCtrl ctrl;
  CFuzzIT it;
  CFuzzUI ui;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t setup = size > 0 ? data[0] : 0;
  const bool packed = (setup & 1) == 0;
  const int itVersion = (setup & 2) != 0 ? 0 : 1;
  const uint32_t sizeBits = (setup >> 2) & 0x1F;
  const uint32_t reencodeSize = sizeBits != 0 ? 9u + sizeBits * 4u : 2048u;
  const bool fixChecksum = (setup & 0x80) != 0;

  // The frame in an array of exactly its size, as the MIDI port delivers it.
  auto* frame = new uint8_t[size > 0 ? size : 1];
  if (size > 0) std::memcpy(frame, data, size);
  if (fixChecksum && size >= Quor::Port::kMinFrameSize) {
    const uint16_t crc = Quor::Port::Crc16(frame, static_cast<uint32_t>(size - 2), 0xFFFF);
    frame[size - 2] = static_cast<uint8_t>((crc >> 9) & 0x7F);
  }
  auto* reencode = new uint8_t[reencodeSize];

  CStage first;
  CStage second;
  CSide check(packed, itVersion, second);
  first.next = &check.port;
  first.peer = &second;
  first.reencode = reencode;
  first.reencodeSize = reencodeSize;
  second.reencode = reencode;
  CSide side(packed, itVersion, first);

  CMsgBuffer buffer(frame, static_cast<uint32_t>(size * 8));
  const int status = side.port.Receive(buffer);
  if (status != 0 && status != 2 && status != 3 && status != 4 && status != 47) Fail("unexpected status");

  delete[] reencode;
  delete[] frame;
  return 0;
}
