// Every message class of the three protocols, packed and plain: encoded with distinctive
// field values, received through a port, it reaches its own handler with equal fields; and
// with its last payload byte cut off it reaches no handler at all.

#include <gtest/gtest.h>

#include <tuple>
#include <type_traits>

#include "quor/protocol/frame_name.h"
#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using namespace QuorTest;
namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;

namespace {

// A byte string of its own for every message that carries one.
const Bytes kPayload = [] {
  Bytes b(57);
  // The step of 7 shares no factor with 256, so the 57 values all differ and a lost or swapped
  // byte shows. They wrap below zero: index 36 gives 0x03 and index 37 gives 0xFC.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0xFF - 7 * i);
  return b;
}();

// Sample<M>: the handler it reaches and distinctive values for its fields (wide values in the
// packed fields, 7-bit values in the byte fields). A message that lists its fields is compared
// through them (FieldValues); one that does not names its own Key.
template <class M>
struct Sample;

// Sample itself is only declared, so a message listed in AllMessages without a specialization does
// not compile. These messages have nothing to fill in, but the tests still call Fill on each type,
// so an empty one is needed.
#define QUOR_NO_FIELDS(NS, M, HANDLER)               \
  template <>                                        \
  struct Sample<NS::M> {                             \
    static constexpr const char* kHandler = HANDLER; \
    static void Fill(NS::M&) {}                      \
  };

QUOR_NO_FIELDS(Ctrl, CQryVersion, "OnQryVersion")
QUOR_NO_FIELDS(Ctrl, CQryProtocol, "OnQryProtocol")
QUOR_NO_FIELDS(IT, CQryInfo, "OnQryInfo")
QUOR_NO_FIELDS(IT, CReqReset, "OnReqReset")
QUOR_NO_FIELDS(IT, CReqUpdRefChecksum, "OnReqUpdRefChecksum")
QUOR_NO_FIELDS(UI, CReqBegin, "OnReqBegin")
QUOR_NO_FIELDS(UI, CReqEnd, "OnReqEnd")
QUOR_NO_FIELDS(UI, CQryInfo, "OnQryInfo")
#undef QUOR_NO_FIELDS

template <>
struct Sample<Ctrl::CRpyVersion> {
  static constexpr const char* kHandler = "OnRpyVersion";
  static void Fill(Ctrl::CRpyVersion& m) {
    // Fields of similar width get different values, so that two of them exchanged on the way
    // cannot compare equal.
    m.info1 = 0x11;
    m.info2 = 0x7F;
    m.info3 = 0xFEDC;
    m.running = 4;
    m.info4 = 0x55;
    m.version = 0x8001;
    m.build = 0xBEEF;
    m.info5 = 0xDEADBEEF;
  }
};

template <>
struct Sample<Ctrl::CRpyProtocol> {
  static constexpr const char* kHandler = "OnRpyProtocol";
  static void Fill(Ctrl::CRpyProtocol& m) {
    // Sets the first slot, the last slot and one between them, and leaves the others unsupported.
    m.SetProtocol(0, 9);
    m.SetProtocol(2, 1);
    m.SetProtocol(14, 127);
  }
  // Turns the message into one number per slot, with -1 for an unsupported one so that it differs
  // from version 0. The sample above gives 9, -1, 1, then eleven times -1, then 127.
  static auto Key(const Ctrl::CRpyProtocol& m, const Bytes&) {
    std::vector<int> key;
    for (int p = 0; p < 15; ++p) key.push_back(m.IsSupported(p) ? m.GetVersion(p) : -1);
    return key;
  }
};

// VALUE is pasted into an assignment, so it must suit the type of FIELD; the macro is undefined
// after its last use.
#define QUOR_ONE_FIELD(NS, M, HANDLER, FIELD, VALUE) \
  template <>                                        \
  struct Sample<NS::M> {                             \
    static constexpr const char* kHandler = HANDLER; \
    static void Fill(NS::M& m) { m.FIELD = VALUE; }  \
  };

QUOR_ONE_FIELD(Ctrl, CReqReboot, "OnReqReboot", target, 4)
QUOR_ONE_FIELD(Ctrl, CReqBoot, "OnReqBoot", value, 0x87654321u)
QUOR_ONE_FIELD(Ctrl, CQryVersionSpec, "OnQryVersionSpec", target, 0x7E)
QUOR_ONE_FIELD(Ctrl, CReqSetSerial, "OnReqSetSerial", serial, 0xF00DCAFEu)
QUOR_ONE_FIELD(Ctrl, CAckSetSerial, "OnAckSetSerial", status, 0x42)
QUOR_ONE_FIELD(IT, CAckXfrBegin, "OnAckXfrBegin", status, 0x8003)
QUOR_ONE_FIELD(IT, CAckXfrData, "OnAckXfrData", status, 0xFFFF)
QUOR_ONE_FIELD(IT, CAckXfrEnd, "OnAckXfrEnd", status, 0x1234)
QUOR_ONE_FIELD(IT, CAckErase, "OnAckErase", status, 0x00FF)
QUOR_ONE_FIELD(IT, CAckReset, "OnAckReset", status, 0xA5A5)
QUOR_ONE_FIELD(IT, CAckUpdRefChecksum, "OnAckUpdRefChecksum", status, 0x7F80)
QUOR_ONE_FIELD(IT, CReqXfrEnd, "OnReqXfrEnd", checksum, 0xC0DE)
QUOR_ONE_FIELD(UI, CAckBegin, "OnAckBegin", status, 0x01020304)
QUOR_ONE_FIELD(UI, CAckEnd, "OnAckEnd", status, 0x7F000000)
#undef QUOR_ONE_FIELD

template <>
struct Sample<Ctrl::CRpyVersionSpec> {
  static constexpr const char* kHandler = "OnRpyVersionSpec";
  static void Fill(Ctrl::CRpyVersionSpec& m) {
    m.target = 4;
    m.version = 0x9999;
    m.build = 0x0102;
  }
};

template <>
struct Sample<IT::CRpyInfo> {
  static constexpr const char* kHandler = "OnRpyInfo";
  static void Fill(IT::CRpyInfo& m) {
    m.blocks[0].count = 16;
    // Each region differs in its first two values, while the third repeats every eight: region 9
    // gets 0x80000009, 0x09090909 and 4096 << 1 = 8192. Block 1 is left as constructed, between
    // two filled ones.
    for (uint32_t r = 0; r < 16; ++r) m.blocks[0].regions[r] = {0x80000000u | r, r * 0x01010101u, 4096u << (r % 8)};
    m.blocks[2].count = 1;
    m.blocks[2].regions[0] = {0xFFFFFFFF, 0, 1};
  }
};

template <>
struct Sample<IT::CReqXfrBegin> {
  static constexpr const char* kHandler = "OnReqXfrBegin";
  static void Fill(IT::CReqXfrBegin& m) {
    m.word1 = 0x8000;
    m.word2 = 0x0001;
    m.address = 0x08004000;
    // 94456 is 0x170F8, so a field cut to 16 bits would arrive as 0x70F8 and fail the comparison.
    m.size = 94456;
  }
};

template <>
struct Sample<IT::CReqXfrData> {
  static constexpr const char* kHandler = "OnReqXfrData";
  static void Fill(IT::CReqXfrData& m) {
    m.length = static_cast<uint32_t>(kPayload.size());
    // The message only points at the bytes. kPayload lives as long as the program, so the pointer
    // holds through encoding and through the later comparison.
    m.data = kPayload.data();
  }
};

template <>
struct Sample<IT::CReqErase> {
  static constexpr const char* kHandler = "OnReqErase";
  static void Fill(IT::CReqErase& m) {
    m.word1 = 0xABCD;
    m.word2 = 0x00EF;
    m.block = 0x80000017;
  }
};

template <>
struct Sample<IT::CReqChecksum> {
  static constexpr const char* kHandler = "OnReqChecksum";
  static void Fill(IT::CReqChecksum& m) {
    m.byte1 = 0x7F;
    m.byte2 = 0x01;
    m.word3 = 0xCAFEBABE;
    // 0x80 is the smallest value that needs an eighth bit, next to 0x7F above, the largest that
    // fits in seven.
    m.word4 = 0x00000080;
  }
};

template <>
struct Sample<IT::CRpyChecksum> {
  static constexpr const char* kHandler = "OnRpyChecksum";
  static void Fill(IT::CRpyChecksum& m) {
    m.byte1 = 0x3C;
    m.word2 = 0xFFFF0000;
  }
};

template <>
struct Sample<IT::CReqMemDump> {
  static constexpr const char* kHandler = "OnReqMemDump";
  static void Fill(IT::CReqMemDump& m) {
    m.word1 = 1;
    m.word2 = 0xFFFE;
    m.word3 = 0x20000000;
    m.word4 = 0x87878787;
  }
};

template <>
struct Sample<IT::CAckMemDump> {
  static constexpr const char* kHandler = "OnAckMemDump";
  static void Fill(IT::CAckMemDump& m) {
    m.word1 = 0x8888;
    // Takes the first 13 bytes of kPayload, 0xFF down to 0xAB, each with its top bit set, which a
    // packed frame cannot carry as they are.
    m.length = 13;
    m.data = kPayload.data();
  }
};

template <>
struct Sample<IT::CReqMemWrite> {
  static constexpr const char* kHandler = "OnReqMemWrite";
  static void Fill(IT::CReqMemWrite& m) {
    m.word1 = 0x4001;
    m.word2 = 0x8002;
    m.word3 = 0x12345678;
    m.word4 = 0x9ABCDEF0;
    // The shortest byte string that still has content: the single byte 0xFF.
    m.length = 1;
    m.data = kPayload.data();
  }
};

template <>
struct Sample<IT::CAckMemWrite> {
  static constexpr const char* kHandler = "OnAckMemWrite";
  static void Fill(IT::CAckMemWrite& m) {
    m.word1 = 0xF00F;
    m.word2 = 0x0FF00FF0;
  }
};

template <>
struct Sample<UI::CRpyInfo> {
  static constexpr const char* kHandler = "OnRpyInfo";
  static void Fill(UI::CRpyInfo& m) {
    m.status = 0;
    // Must match the number of elements filled below.
    m.count = 3;
    m.elements[0] = {0, 1, 2};
    m.elements[1] = {0x7F, 0x40, 0x20};
    m.elements[2] = {5, 6, 7};
  }
};

template <>
struct Sample<UI::CReqText> {
  static constexpr const char* kHandler = "OnReqText";
  static void Fill(UI::CReqText& m) {
    m.element = 2;
    m.param1 = 0x7F;
    m.param2 = 1;
    m.SetText("Erasing flash...");
  }
};

template <>
struct Sample<UI::CReqProgress> {
  static constexpr const char* kHandler = "OnReqProgress";
  static void Fill(UI::CReqProgress& m) {
    m.element = 3;
    m.param1 = 1;
    m.param2 = 0x7E;
    m.value = 100;
  }
};

template <class M>
Bytes SentBytes(const M& m) {
  // Messages without a byte string give an empty vector, which equals what the recorder keeps for
  // them, so Key can compare both kinds alike.
  if constexpr (HasByteString<M>::value)
    return Bytes(m.data, m.data + m.length);
  else
    return {};
}

// The protocol object a message is built with, and what its handler recorded.
template <class M>
auto* ProtocolOf(CLink& link) {
  // The protocol is found from the base pointer the message's constructor accepts. The branches
  // return different pointer types, which works only because if constexpr drops the ones not
  // chosen before the return type is deduced.
  if constexpr (std::is_constructible_v<M, Ctrl::CCtrlBase*>)
    return &link.ctrl;
  else if constexpr (std::is_constructible_v<M, IT::CITBase*>)
    return &link.it;
  else
    return &link.ui;
}

// What must arrive unchanged: the field values, and the bytes of a byte string.
template <class M, class = void>
struct ListsFields : std::false_type {};
// Chosen when calling Fields with a CFieldValues compiles; otherwise the false version above
// applies.
template <class M>
struct ListsFields<M, std::void_t<decltype(std::declval<M&>().Fields(std::declval<CFieldValues&>()))>>
    : std::true_type {};

// The received and the sent message go through the same branch, so the two results have the same
// type and can be compared. The bytes are passed in separately because FieldValues skips byte
// strings.
template <class M>
auto Key(const M& m, const Bytes& bytes) {
  // The branch not taken is never instantiated, so a Sample needs its own Key only when its
  // message has no Fields.
  if constexpr (ListsFields<M>::value)
    return std::make_tuple(FieldValues(m), bytes);
  else
    return Sample<M>::Key(m, bytes);
}

template <class M>
class MessageRoundTrip : public ::testing::Test {};

using AllMessages = ::testing::Types<
    Ctrl::CQryVersion, Ctrl::CRpyVersion, Ctrl::CQryProtocol, Ctrl::CRpyProtocol, Ctrl::CReqReboot, Ctrl::CReqBoot,
    Ctrl::CQryVersionSpec, Ctrl::CRpyVersionSpec, Ctrl::CReqSetSerial, Ctrl::CAckSetSerial, IT::CQryInfo, IT::CRpyInfo,
    IT::CReqXfrBegin, IT::CAckXfrBegin, IT::CReqXfrData, IT::CAckXfrData, IT::CReqXfrEnd, IT::CAckXfrEnd, IT::CReqErase,
    IT::CAckErase, IT::CReqReset, IT::CAckReset, IT::CReqChecksum, IT::CRpyChecksum, IT::CReqMemDump, IT::CAckMemDump,
    IT::CReqMemWrite, IT::CAckMemWrite, IT::CReqUpdRefChecksum, IT::CAckUpdRefChecksum, UI::CReqBegin, UI::CAckBegin,
    UI::CReqEnd, UI::CAckEnd, UI::CQryInfo, UI::CRpyInfo, UI::CReqText, UI::CReqProgress>;

// Gives each typed test a readable name in place of a bare index. The prefix is needed because IT
// and UI share handler names: both have OnQryInfo, which become IT_QryInfo and UI_QryInfo.
class MessageNames {
public:
  template <class M>
  static std::string GetName(int) {
    std::string ns = std::is_constructible_v<M, Ctrl::CCtrlBase*> ? "Ctrl_"
                     : std::is_constructible_v<M, IT::CITBase*>   ? "IT_"
                                                                  : "UI_";
    // Skips the two letters "On", so each kHandler must begin with them.
    return ns + (Sample<M>::kHandler + 2);
  }
};

TYPED_TEST_SUITE(MessageRoundTrip, AllMessages, MessageNames);

// Sends one message through a link in each form, compares what the handler recorded, then delivers
// the same frame one payload byte shorter.
TYPED_TEST(MessageRoundTrip, DecodesToEqualFieldsInBothFormsAndIsDroppedWhenCut) {
  using M = TypeParam;
  for (bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed" : "plain");
    // A new link for each form starts the call counts at 0, which the checks for exactly one call
    // rely on.
    CLink link(packed);
    auto* protocol = ProtocolOf<M>(link);
    M sent(protocol);
    Sample<M>::Fill(sent);
    const Bytes frame = EncodeFrame(sent);
    // A message that could not be encoded gives an empty frame, so this must stop the test before
    // bytes 4 and 6 are read.
    ASSERT_GE(frame.size(), 9u);
    if (packed) {
      // The first and last byte are left out, since F0 and F7 have the top bit set by design; the
      // checksum is included.
      for (size_t i = 1; i + 1 < frame.size(); ++i) ASSERT_LT(frame[i], 0x80) << "byte " << i;
    }
    EXPECT_EQ(frame[4], protocol->GetProtocolId());
    EXPECT_EQ(frame[6], M::kMsgId);

    ASSERT_EQ(link.port.Deliver(frame), kStatusOK);
    ASSERT_EQ(protocol->last.calls, 1);
    EXPECT_EQ(protocol->last.handler, Sample<M>::kHandler);
    // any_cast throws if the handler recorded another message type, so a wrongly routed frame
    // fails here too.
    const M& got = protocol->last.template As<M>();
    // Uses the bytes copied inside the handler, because the data pointer in the recorded message
    // may no longer be valid.
    EXPECT_EQ(Key(got, protocol->last.bytes), Key(sent, SentBytes(sent)));

    // Nine bytes are seven of header and two of trailer, so only a longer frame has a payload to
    // cut.
    if (frame.size() > 9) {
      Bytes cut(frame);
      cut.erase(cut.end() - 3);  // the last payload byte
      // Without a new checksum the frame would be refused with kStatusCrcError before its payload
      // was read. Even a 10-byte frame cut to 9 is long enough for the length check, so the
      // expected status comes from decoding the payload.
      FixChecksum(cut);
      EXPECT_EQ(link.port.Deliver(cut), kStatusBufferSize);
      // The count is still 1 from the whole frame delivered before.
      EXPECT_EQ(protocol->last.calls, 1) << "a cut frame reaches no handler";
    }
  }
}

// The name a trace gives the frame is its class's, the one its handler is named after.
TYPED_TEST(MessageRoundTrip, IsNamedAfterTheHandlerItReaches) {
  using M = TypeParam;
  CLink link(true);
  auto* protocol = ProtocolOf<M>(link);
  M sent(protocol);
  Sample<M>::Fill(sent);
  const Bytes frame = EncodeFrame(sent);
  // Delivered first so that the handler's name is recorded for the comparison below.
  ASSERT_EQ(link.port.Deliver(frame), kStatusOK);
  const Quor::Protocol::SFrameName name = Quor::Protocol::NameFrame(frame.data(), static_cast<uint32_t>(frame.size()));
  ASSERT_EQ(name.notOurs, Quor::Protocol::ENotOurs::kNone);
  // Must stop the test on null, because the next line does pointer arithmetic on the name.
  ASSERT_NE(name.message, nullptr);
  // Drops the first letter of the class name and puts "On" in front, so CQryInfo has to match
  // OnQryInfo.
  EXPECT_EQ("On" + std::string(name.message + 1), protocol->last.handler);
}

}  // namespace
