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

#include "quor/port/checksum.h"
#include "quor/port/port_base.h"
#include "quor/protocol/ctrl/ctrl_base.h"
#include "quor/protocol/it/it_base.h"
#include "quor/protocol/ui/ui_base.h"
#include "tests/quor/every_handler.h"

namespace {

using Quor::Port::CMsgBuffer;

volatile uint32_t g_sink;

constexpr size_t kMaxFrameSize = 65536;
constexpr uint32_t kMaxReencodeSize = 2048;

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
  // What one input may leave behind: the header of the last frame received.
  void Reset() { m_lastHeader = Quor::Port::CMsgHeader(); }

private:
  bool m_packed;
};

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
  if constexpr (QuorTest::HasByteString<M>::value) {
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

// The visitor of the fuzz target's handlers (tests/quor/every_handler.h).
struct CReencoder {
  CStage* stage = nullptr;
  template <class M>
  void Visit(const char*, M& m) {
    Handle(m, *stage);
  }
};

// One port with the three protocols registered.
struct CSide {
  CSide(bool packed, int itVersion, CStage& stage) : port(packed), ctrl(&port), it(&port, itVersion), ui(&port) {
    ctrl.stage = &stage;
    it.stage = &stage;
    ui.stage = &stage;
    port.RegisterProtocol(&ctrl);
    port.RegisterProtocol(&it);
    port.RegisterProtocol(&ui);
  }
  CFuzzPort port;
  QuorTest::CCtrlHandlers<CReencoder> ctrl;
  QuorTest::CITHandlers<CReencoder> it;
  QuorTest::CUIHandlers<CReencoder> ui;
};

// A port whose handlers re-encode, and the port that receives those frames again, wired once.
struct CSetup {
  CSetup(bool packed, int itVersion) : check(packed, itVersion, second), side(packed, itVersion, first) {
    first.next = &check.port;
    first.peer = &second;
  }
  CSetup(const CSetup&) = delete;
  CSetup& operator=(const CSetup&) = delete;

  // Everything an input may change, back to how it was built, and the re-encode array of this
  // input.
  void Reset(uint8_t* reencode, uint32_t reencodeSize) {
    first.reencode = reencode;
    first.reencodeSize = reencodeSize;
    first.reencodedLength = 0;
    first.secondLevelCalls = 0;
    second.reencode = reencode;
    second.reencodeSize = 0;
    second.reencodedLength = 0;
    second.secondLevelCalls = 0;
    side.port.Reset();
    check.port.Reset();
  }

  CStage first;
  CStage second;
  CSide check;
  CSide side;
};

// The four set-ups by bits 0 and 1 of the first byte, built on the first input and kept: ports
// and handlers hold nothing of an input once Reset, and building six handlers and two ports
// per input cost more than many of the frames do.
CSetup& SetupFor(uint8_t setupByte) {
  static CSetup setups[4] = {{true, 1}, {false, 1}, {true, 0}, {false, 0}};
  return setups[setupByte & 3];
}

}  // namespace

// libFuzzer copies every input into an allocation of its own, which AddressSanitizer keeps in
// its quarantine once freed (256 MB by default), so the resident memory of a long run would grow
// by that much. The target itself allocates nothing per input; a small quarantine still catches
// a use after free of the inputs just run.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t setupByte = size > 0 ? data[0] : 0;
  const uint32_t sizeBits = (setupByte >> 2) & 0x1F;
  const uint32_t reencodeSize = sizeBits != 0 ? 9u + sizeBits * 4u : kMaxReencodeSize;
  const bool fixChecksum = (setupByte & 0x80) != 0;

  // The frame at the very end of a static array, so that a read past it hits the sanitizer's
  // red zone behind the array, as a read past a received frame of exactly its size would.
  // Static rather than allocated per input: freed memory would pile up in the sanitizer's
  // quarantine, and the resident memory with it.
  static uint8_t frameStorage[kMaxFrameSize];
  static uint8_t reencodeStorage[kMaxReencodeSize];
  if (size > kMaxFrameSize) return 0;  // beyond libFuzzer's default -max_len of 4096 anyway
  uint8_t* frame = frameStorage + kMaxFrameSize - size;
  if (size > 0) std::memcpy(frame, data, size);
  if (fixChecksum && size >= Quor::Port::kMinFrameSize) {
    frame[size - 2] = Quor::Port::FrameCheck(frame, static_cast<uint32_t>(size - 2));
  }
  uint8_t* reencode = reencodeStorage + kMaxReencodeSize - reencodeSize;

  CSetup& setup = SetupFor(setupByte);
  setup.Reset(reencode, reencodeSize);

  CMsgBuffer buffer(frame, static_cast<uint32_t>(size * 8));
  const int status = setup.side.port.Receive(buffer);
  if (status != 0 && status != 2 && status != 3 && status != 4 && status != 47) Fail("unexpected status");

  return 0;
}
