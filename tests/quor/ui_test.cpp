/*
 * Checks the UI messages against frames written out in hex, in both directions: built and encoded,
 * then delivered to a port and read back from the handler's record. The table kExamples drives one
 * parameterised test, and small builder functions supply its messages. The tests after the table
 * cover what a plain row does not: starting values, counts and lengths beyond the fields, bytes a
 * SysEx frame cannot carry, and frames that must reach no handler. Each test works on its own
 * CLink, so no record carries over.
 */
#include "quor/protocol/ui/ui_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using namespace Quor::Protocol::UI;
using namespace QuorTest;

namespace {

using UIExample = SWireRow<CUIBase>;

// Holds no state of its own; the row is the whole input of a case.
class UIExamples : public ::testing::TestWithParam<UIExample> {};

// The link's ui is passed as its base CUIBase, the type the builders in the rows take, and its
// last record is what the check in the row reads.
TEST_P(UIExamples, EncodesToTheFrameAndDecodesBack) {
  CLink link;
  ExpectBothWays(GetParam(), link.port, static_cast<CUIBase*>(&link.ui), link.ui.last);
}

// Encodes a message just as its constructor leaves it. For the two acknowledgements that means
// status 1, which is how the BeginRefused and EndRefused rows get their refusal.
template <class Msg>
Bytes Empty(CUIBase* base) {
  Msg m(base);
  return EncodeFrame(m);
}

// Setting the status is needed for a success: a fresh acknowledgement starts at 1.
template <class Msg>
Bytes Status0(CUIBase* base) {
  Msg m(base);
  m.status = 0;
  return EncodeFrame(m);
}

// The returned function keeps the pointer, not the characters, so the text must outlive it. The
// string literals in the table do.
std::function<Bytes(CUIBase*)> Text(const char* text) {
  return [text](CUIBase* base) {
    CReqText m(base);
    m.SetText(text);
    return EncodeFrame(m);
  };
}

// Leaves element and param2 at their starting 0, so Progress(1, 100) has the payload 00 01 00 64.
std::function<Bytes(CUIBase*)> Progress(int param1, int value) {
  return [param1, value](CUIBase* base) {
    CReqProgress m(base);
    m.param1 = param1;
    m.value = value;
    return EncodeFrame(m);
  };
}

// A display information reply with status 0 and one element.
std::function<Bytes(CUIBase*)> OneElement(int first, int second, int third) {
  // Captures by value, because the function runs long after the parameters are gone.
  return [=](CUIBase* base) {
    CRpyInfo m(base);
    m.status = 0;
    m.count = 1;
    // With a count of 1 the payload is 8 bytes: four of status, one of count and three for this
    // element.
    m.elements[0] = {first, second, third};
    return EncodeFrame(m);
  };
}

// The receiving side of OneElement: given the same three numbers, it confirms that they came back
// in the same places.
std::function<void(const CRecord&)> HoldsOneElement(int first, int second, int third) {
  return [=](const CRecord& r) {
    const auto& m = r.As<CRpyInfo>();
    EXPECT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 1);
    EXPECT_EQ(m.elements[0].first, first);
    EXPECT_EQ(m.elements[0].second, second);
    EXPECT_EQ(m.elements[0].third, third);
  };
}

// The columns are the case name, the full frame in hex, the builder that must produce it, the
// handler it must reach and a check of the decoded record. A row is filled by position, so the
// order matters.
const UIExample kExamples[] = {
    {"ReqBegin", "F0 7D 7F 7F 06 01 00 5D F7", Empty<CReqBegin>, "OnReqBegin", [](const CRecord&) {}},
    {"ReqEnd", "F0 7D 7F 7F 06 01 02 4D F7", Empty<CReqEnd>, "OnReqEnd", [](const CRecord&) {}},
    {"QryInfo", "F0 7D 7F 7F 06 01 04 7D F7", Empty<CQryInfo>, "OnQryInfo", [](const CRecord&) {}},
    {"AckBegin", "F0 7D 7F 7F 06 01 01 00 00 00 00 52 F7", Status0<CAckBegin>, "OnAckBegin",
     [](const CRecord& r) { EXPECT_EQ(r.As<CAckBegin>().status, 0); }},
    {"AckEnd", "F0 7D 7F 7F 06 01 03 00 00 00 00 70 F7", Status0<CAckEnd>, "OnAckEnd",
     [](const CRecord& r) { EXPECT_EQ(r.As<CAckEnd>().status, 0); }},
    {"RpyInfo", "F0 7D 7F 7F 06 01 05 00 00 00 00 01 00 02 03 00 F7", OneElement(0, 2, 3), "OnRpyInfo",
     HoldsOneElement(0, 2, 3)},
    {"ReqProgress", "F0 7D 7F 7F 06 01 07 00 01 00 32 24 F7",
     [](CUIBase* b) {
       // Two fields are left alone on purpose: the check below expects element and param2 to
       // travel as zeros.
       CReqProgress m(b);
       m.param1 = 1;
       m.value = 50;
       return EncodeFrame(m);
     },
     "OnReqProgress",
     [](const CRecord& r) {
       const auto& m = r.As<CReqProgress>();
       EXPECT_EQ(m.element, 0);
       EXPECT_EQ(m.param1, 1);
       EXPECT_EQ(m.param2, 0);
       EXPECT_EQ(m.value, 50);
     }},
    {"ReqText", "F0 7D 7F 7F 06 01 06 00 00 00 00 00 00 03 41 42 43 17 F7",
     [](CUIBase* b) {
       // The payload is three zero bytes, the length 3 as a big-endian u32, then 41 42 43. No
       // terminator is sent.
       CReqText m(b);
       m.SetText("ABC");
       return EncodeFrame(m);
     },
     "OnReqText", [](const CRecord& r) { EXPECT_STREQ(r.As<CReqText>().text, "ABC"); }},

    // What the transfer client shows and what a refusing instrument answers, written out by
    // hand from the format (u32 fields big-endian, characters unchanged).
    {"ToolEraseText", "F0 7D 7F 7F 06 01 06 00 00 00 00 00 00 10 45 72 61 73 69 6E 67 2E 2E 2E 20 20 20 20 20 20 06 F7",
     Text("Erasing...      "), "OnReqText",
     [](const CRecord& r) { EXPECT_STREQ(r.As<CReqText>().text, "Erasing...      "); }},
    {"ToolReceiveText",
     "F0 7D 7F 7F 06 01 06 00 00 00 00 00 00 10 52 65 63 65 69 76 69 6E 67 2E 2E 2E 20 20 20 20 37 F7",
     Text("Receiving...    "), "OnReqText",
     [](const CRecord& r) { EXPECT_STREQ(r.As<CReqText>().text, "Receiving...    "); }},
    {"ToolProgress0", "F0 7D 7F 7F 06 01 07 00 01 00 00 2F F7", Progress(1, 0), "OnReqProgress",
     [](const CRecord& r) {
       EXPECT_EQ(r.As<CReqProgress>().param1, 1);
       EXPECT_EQ(r.As<CReqProgress>().value, 0);
     }},
    {"ToolProgress100", "F0 7D 7F 7F 06 01 07 00 01 00 64 39 F7", Progress(1, 100), "OnReqProgress",
     [](const CRecord& r) {
       EXPECT_EQ(r.As<CReqProgress>().param1, 1);
       EXPECT_EQ(r.As<CReqProgress>().value, 100);
     }},
    {"ToolProgressWithoutFlag", "F0 7D 7F 7F 06 01 07 00 00 00 25 0E F7", Progress(0, 37), "OnReqProgress",
     [](const CRecord& r) {
       EXPECT_EQ(r.As<CReqProgress>().param1, 0);
       EXPECT_EQ(r.As<CReqProgress>().value, 37);
     }},
    // Four byte fields of one width: distinct values pin their order.
    {"ProgressEveryFieldSet", "F0 7D 7F 7F 06 01 07 03 01 05 2A 5F F7",
     [](CUIBase* b) {
       // Gives the payload 03 01 05 2A; swapping two fields in the encoder or the decoder would
       // show here.
       CReqProgress m(b);
       m.element = 3;
       m.param1 = 1;
       m.param2 = 5;
       m.value = 42;
       return EncodeFrame(m);
     },
     "OnReqProgress",
     [](const CRecord& r) {
       const auto& m = r.As<CReqProgress>();
       EXPECT_EQ(m.element, 3);
       EXPECT_EQ(m.param1, 1);
       EXPECT_EQ(m.param2, 5);
       EXPECT_EQ(m.value, 42);
     }},
    {"ProgressElement2Param2", "F0 7D 7F 7F 06 01 07 02 00 01 63 75 F7",
     [](CUIBase* b) {
       // Here param1 stays 0 while param2 is 1, the reverse of the usual progress row, so the two
       // cannot be mistaken for each other.
       CReqProgress m(b);
       m.element = 2;
       m.param2 = 1;
       m.value = 99;
       return EncodeFrame(m);
     },
     "OnReqProgress",
     [](const CRecord& r) {
       const auto& m = r.As<CReqProgress>();
       EXPECT_EQ(m.element, 2);
       EXPECT_EQ(m.param1, 0);
       EXPECT_EQ(m.param2, 1);
       EXPECT_EQ(m.value, 99);
     }},
    {"InstrumentElement0_2_16", "F0 7D 7F 7F 06 01 05 00 00 00 00 01 00 02 10 11 F7", OneElement(0, 2, 16), "OnRpyInfo",
     HoldsOneElement(0, 2, 16)},
    {"InfoRefused", "F0 7D 7F 7F 06 01 05 00 00 00 01 00 64 F7",
     [](CUIBase* b) {
       // No field is set: a fresh reply already stands for a refusal, and its frame stops after
       // the count byte.
       CRpyInfo m(b);
       return EncodeFrame(m);
     },
     "OnRpyInfo",
     [](const CRecord& r) {
       EXPECT_EQ(r.As<CRpyInfo>().status, 1);
       EXPECT_EQ(r.As<CRpyInfo>().count, 0);
     }},
    {"BeginRefused", "F0 7D 7F 7F 06 01 01 00 00 00 01 5A F7", Empty<CAckBegin>, "OnAckBegin",
     [](const CRecord& r) { EXPECT_EQ(r.As<CAckBegin>().status, 1); }},
    {"EndRefused", "F0 7D 7F 7F 06 01 03 00 00 00 01 78 F7", Empty<CAckEnd>, "OnAckEnd",
     [](const CRecord& r) { EXPECT_EQ(r.As<CAckEnd>().status, 1); }},
};

// googletest takes the case names from WireRowName and rejects duplicates within a suite, so a new
// row needs a name of its own.
INSTANTIATE_TEST_SUITE_P(Examples, UIExamples, ::testing::ValuesIn(kExamples), WireRowName<UIExample>);

TEST(UIRpyInfo, StartsWithStatus1AndNoElements) {
  CLink link;
  CRpyInfo m(&link.ui);
  EXPECT_EQ(m.status, 1);
  EXPECT_EQ(m.count, 0);
  const Bytes frame = EncodeFrame(m);
  // Nine bytes belong to any frame here: seven from F0 to the message id, then the checksum and
  // F7. The other five are the u32 status and the count byte.
  EXPECT_EQ(frame.size(), 9u + 5);
  CAckBegin ack(&link.ui);
  EXPECT_EQ(ack.status, 1);
}

// The sender and the receiver treat an oversized count differently: the count byte goes out
// unchanged, while the element data stops at the eight the message can hold.
TEST(UIRpyInfo, ACountOf12IsSentAsItIsWithEightElementsAndReadAsEight) {
  CLink link;
  CRpyInfo m(&link.ui);
  m.status = 0;
  m.count = 12;
  for (int i = 0; i < 8; ++i) m.elements[i] = {i, i + 1, i + 2};
  const Bytes frame = EncodeFrame(m);
  // Eight elements of three bytes make the 24, for 38 bytes in all.
  ASSERT_EQ(frame.size(), 9u + 5 + 24);
  EXPECT_EQ(frame[11], 12);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  const auto& got = link.ui.last.As<CRpyInfo>();
  EXPECT_EQ(got.count, 8);
  // Element 7 was filled with 7, 8, 9.
  EXPECT_EQ(got.elements[7].third, 9);
}

// Unlike the previous test, the frame really carries twelve elements, so the limit of eight must
// come from the decoder and not from the data running out.
TEST(UIRpyInfo, ACountOf12WithElementBytesBeyondEightReadsOnlyEight) {
  CLink link;
  Bytes frame = Hex("F0 7D 7F 7F 06 01 05 00 00 00 00 0C");
  for (int i = 0; i < 12 * 3; ++i) frame.push_back(static_cast<uint8_t>(i));
  // Holds the place of the checksum, which FixChecksum fills in once the frame is complete.
  frame.push_back(0);
  frame.push_back(0xF7);
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  const auto& got = link.ui.last.As<CRpyInfo>();
  EXPECT_EQ(got.count, 8);
  // The element bytes count up from 0, so the third byte of element 7 is 7 * 3 + 2 = 23.
  EXPECT_EQ(got.elements[7].third, 23);
}

// The 40 characters are cut to the 33 of the field, which leaves no room for a terminator. The
// encoder must therefore stop at the field's end and not search on for a NUL.
TEST(UIReqText, AFull33CharacterFieldSendsAll33) {
  CLink link;
  CReqText m(&link.ui);
  const std::string text(40, 'x');
  m.SetText(text.c_str());
  const Bytes frame = EncodeFrame(m);
  ASSERT_EQ(frame.size(), 9u + 7 + 33);
  // Byte 13 is the low byte of the u32 length, after the seven bytes up to the id and three more
  // fields.
  EXPECT_EQ(frame[13], 33);
}

TEST(UIReqText, AFieldStartingWithNulSendsLengthZero) {
  CLink link;
  CReqText m(&link.ui);
  // The length is counted up to the first NUL. text[0] is still NUL, so this character is not
  // sent.
  m.text[1] = 'A';
  const Bytes frame = EncodeFrame(m);
  ASSERT_EQ(frame.size(), 9u + 7);
  EXPECT_EQ(frame[13], 0);
}

// A received text gives up its last place to the terminator, so a field that can be sent full
// comes back one character shorter: the final w is lost.
TEST(UIReqText, AReceivedTextOf33CharactersKeepsTheFirst32) {
  CLink link;
  CReqText m(&link.ui);
  m.SetText("0123456789abcdefghijklmnopqrstuvw");  // 33
  const Bytes frame = EncodeFrame(m);
  ASSERT_EQ(frame.size(), 49u);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_STREQ(link.ui.last.As<CReqText>().text, "0123456789abcdefghijklmnopqrstuv");
}

// The length bytes read as 0x7F7F7F7F. The decoder must limit it to 32 before it compares it with
// the data that arrived, or this frame would count as too short.
TEST(UIReqText, AHugeLengthIsCutTo32WhenThe32CharactersArrived) {
  CLink link;
  Bytes frame = Hex("F0 7D 7F 7F 06 01 06 00 00 00 7F 7F 7F 7F");
  for (int i = 0; i < 32; ++i) frame.push_back('a');
  frame.push_back(0);
  frame.push_back(0xF7);
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(std::strlen(link.ui.last.As<CReqText>().text), 32u);
}

// Data bytes inside a SysEx frame must stay below 0x80. An empty result is how EncodeFrame reports
// a message that cannot be sent.
TEST(UIEncode, ValuesThatWouldBreakTheSysExFrameAreNotSent) {
  CLink link;
  CReqText text(&link.ui);
  // Both bytes of the UTF-8 é have the top bit set.
  text.SetText("caf\xC3\xA9");
  EXPECT_TRUE(EncodeFrame(text).empty());
  CAckBegin ack(&link.ui);
  // As a u32 this is FF FF FF FF.
  ack.status = -1;
  EXPECT_TRUE(EncodeFrame(ack).empty());
  CReqProgress progress(&link.ui);
  progress.value = 200;
  EXPECT_TRUE(EncodeFrame(progress).empty());

  // A link built with false accepts the same value 200 (0xC8): nine frame bytes plus the four
  // fields give 13.
  CLink plain(false);
  CReqProgress plainProgress(&plain.ui);
  plainProgress.value = 200;
  EXPECT_EQ(EncodeFrame(plainProgress).size(), 13u);
}

// The byte after 06 is the version and the next one the id. Versions 0 and 2 and id 8 are passed
// over quietly: Deliver still reports OK, and the call count stays 0.
TEST(UIIgnored, OtherVersionsAndIdsAbove7ReachNoHandler) {
  CLink link;
  for (const char* hex : {"F0 7D 7F 7F 06 00 00 00 F7", "F0 7D 7F 7F 06 02 00 00 F7", "F0 7D 7F 7F 06 01 08 00 F7"}) {
    Bytes frame = Hex(hex);
    FixChecksum(frame);
    EXPECT_EQ(link.port.Deliver(frame), kStatusOK) << hex;
  }
  EXPECT_EQ(link.ui.last.calls, 0);
}

}  // namespace
