/*
 * Checks the control messages of protocol 7 in both directions against frames written out byte by
 * byte. A table drives the main test: each row builds a message, compares its encoding with the
 * literal frame, then delivers that frame through a CLink, whose port decodes it and calls a
 * recording handler, and inspects the recorded fields. Single tests cover what the table cannot
 * show: default values, decoding into a used object, skipped pairs, unknown versions and ids, and
 * the limits of seven-bit bytes and buffer size.
 */
#include "quor/protocol/ctrl/ctrl_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using namespace Quor::Protocol::Ctrl;
using namespace QuorTest;

namespace {

// Each example frame: built from fields it encodes to exactly these bytes, and received it
// reaches its handler with the same fields.
struct CtrlExample {
  const char* name;
  const char* frame;
  // Takes the handler base because each message is constructed on one; the test passes the link's
  // own recorder.
  std::function<Bytes(CCtrlBase*)> encode;
  const char* handler;
  std::function<void(const CRecord&)> check;
};

// Listed by name instead of by bytes.
void PrintTo(const CtrlExample& c, std::ostream* os) { *os << c.name; }

class CtrlExamples : public ::testing::TestWithParam<CtrlExample> {};

// The literal frame is delivered rather than the encoded one, so an error made alike in encoder
// and decoder cannot cancel itself out. The call count is asserted before check runs, since check
// reads the recorded message as a particular type and needs one to be there.
TEST_P(CtrlExamples, EncodesToTheFrameAndDecodesBack) {
  const CtrlExample& c = GetParam();
  CLink link;
  EXPECT_EQ(c.encode(&link.ctrl), Hex(c.frame));
  EXPECT_EQ(link.port.Deliver(Hex(c.frame)), kStatusOK);
  ASSERT_EQ(link.ctrl.last.calls, 1);
  EXPECT_EQ(link.ctrl.last.handler, c.handler);
  c.check(link.ctrl.last);
}

// For messages without fields to set; an instance such as Plain<CQryVersion> serves directly as
// the encode entry of a row.
template <class Msg>
Bytes Plain(CCtrlBase* base) {
  Msg m(base);
  return EncodeFrame(m);
}

Bytes Reboot(CCtrlBase* base, int target) {
  CReqReboot m(base);
  m.target = target;
  return EncodeFrame(m);
}

Bytes VersionSpecQuery(CCtrlBase* base, int target) {
  CQryVersionSpec m(base);
  m.target = target;
  return EncodeFrame(m);
}

// The members stand in wire order, which the brace initialisers below rely on. The payload takes 1
// + 1 + 3 + 1 + 1 + 3 + 3 + 5 = 18 bytes, as a packed 16-bit value needs three bytes and a packed
// 32-bit value five.
struct SVersionFields {
  uint8_t info1, info2;
  uint16_t info3;
  int32_t running, info4;
  uint16_t version, build;
  uint32_t info5;
};

std::function<Bytes(CCtrlBase*)> VersionReply(SVersionFields f) {
  // Captured by value: the parameter is gone by the time the test runs the function stored in the
  // table.
  return [f](CCtrlBase* base) {
    CRpyVersion m(base);
    m.info1 = f.info1;
    m.info2 = f.info2;
    m.info3 = f.info3;
    m.running = f.running;
    m.info4 = f.info4;
    m.version = f.version;
    m.build = f.build;
    m.info5 = f.info5;
    return EncodeFrame(m);
  };
}

std::function<void(const CRecord&)> HoldsVersion(SVersionFields f) {
  return [f](const CRecord& r) {
    const auto& m = r.As<CRpyVersion>();
    EXPECT_EQ(m.info1, f.info1);
    EXPECT_EQ(m.info2, f.info2);
    EXPECT_EQ(m.info3, f.info3);
    EXPECT_EQ(m.running, f.running);
    EXPECT_EQ(m.info4, f.info4);
    EXPECT_EQ(m.version, f.version);
    EXPECT_EQ(m.build, f.build);
    EXPECT_EQ(m.info5, f.info5);
  };
}

// The reply every update is verified by. Version and build are both packed16 and the same
// width, so only frames written out by hand (packed16 = the 16 bits then 5 zero bits in 7-bit
// groups) tell them apart.
const SVersionFields kOldOS = {0, 0, 0, kTargetOS, 0, 107, 170, 0};
// Version 100 is 0x0064 and packs to 00 19 00; build 10 packs to 00 02 40.
const SVersionFields kBootCode = {0, 0, 0, kTargetBoot, 0, 100, 10, 0};
// Apart from the target, the fields hold different non-zero values, so a swapped or forgotten
// field changes the frame. For example 0x0304 packs to 01 41 00 and 0x06070809 to 03 01 61 00 48.
const SVersionFields kNewOSEveryField = {1, 2, 0x0304, kTargetOS, 5, 108, 176, 0x06070809};
const SVersionFields kBootCodeEveryField = {1, 2, 0x0304, kTargetBoot, 5, 100, 10, 0x06070809};

// The check bytes here are literal and not fixed up by the test, so each row also verifies the
// checksum of the encoder and its acceptance by the port.
const CtrlExample kExamples[] = {
    {"RpyVersionOSv107build170", "F0 7D 7F 7F 07 00 01 00 00 00 00 00 00 00 00 1A 60 00 2A 40 00 00 00 00 00 5F F7",
     VersionReply(kOldOS), "OnRpyVersion", HoldsVersion(kOldOS)},
    {"RpyVersionUpdateModev100build10",
     "F0 7D 7F 7F 07 00 01 00 00 00 00 00 04 00 00 19 00 00 02 40 00 00 00 00 00 07 F7", VersionReply(kBootCode),
     "OnRpyVersion", HoldsVersion(kBootCode)},
    {"RpyVersionOSEveryField", "F0 7D 7F 7F 07 00 01 01 02 01 41 00 00 05 00 1B 00 00 2C 00 03 01 61 00 48 76 F7",
     VersionReply(kNewOSEveryField), "OnRpyVersion", HoldsVersion(kNewOSEveryField)},
    {"RpyVersionUpdateModeEveryField",
     "F0 7D 7F 7F 07 00 01 01 02 01 41 00 04 05 00 19 00 00 02 40 03 01 61 00 48 00 F7",
     VersionReply(kBootCodeEveryField), "OnRpyVersion", HoldsVersion(kBootCodeEveryField)},
    {"QryVersion", "F0 7D 7F 7F 07 00 00 5F F7", Plain<CQryVersion>, "OnQryVersion", [](const CRecord&) {}},
    {"QryProtocol", "F0 7D 7F 7F 07 00 02 4F F7", Plain<CQryProtocol>, "OnQryProtocol", [](const CRecord&) {}},
    {"ReqRebootTarget4", "F0 7D 7F 7F 07 00 04 04 1B F7", [](CCtrlBase* b) { return Reboot(b, 4); }, "OnReqReboot",
     [](const CRecord& r) { EXPECT_EQ(r.As<CReqReboot>().target, 4); }},
    {"ReqRebootTarget0", "F0 7D 7F 7F 07 00 04 00 3B F7", [](CCtrlBase* b) { return Reboot(b, 0); }, "OnReqReboot",
     [](const CRecord& r) { EXPECT_EQ(r.As<CReqReboot>().target, 0); }},
    {"QryVersionSpecTarget0", "F0 7D 7F 7F 07 00 06 00 08 F7", [](CCtrlBase* b) { return VersionSpecQuery(b, 0); },
     "OnQryVersionSpec", [](const CRecord& r) { EXPECT_EQ(r.As<CQryVersionSpec>().target, 0); }},
    {"QryVersionSpecTarget4", "F0 7D 7F 7F 07 00 06 04 28 F7", [](CCtrlBase* b) { return VersionSpecQuery(b, 4); },
     "OnQryVersionSpec", [](const CRecord& r) { EXPECT_EQ(r.As<CQryVersionSpec>().target, 4); }},
    {"RpyVersionSpec", "F0 7D 7F 7F 07 00 07 00 00 64 00 00 01 60 0B F7",
     [](CCtrlBase* b) {
       CRpyVersionSpec m(b);
       m.target = 0;
       // 400 is 0x0190 and goes out as 00 64 00; build 7 goes out as 00 01 60.
       m.version = 400;
       m.build = 7;
       return EncodeFrame(m);
     },
     "OnRpyVersionSpec",
     [](const CRecord& r) {
       const auto& m = r.As<CRpyVersionSpec>();
       EXPECT_EQ(m.target, 0);
       EXPECT_EQ(m.GetVersion(), 400);
       EXPECT_EQ(m.GetBuild(), 7);
     }},
    {"RpyProtocol", "F0 7D 7F 7F 07 00 03 03 02 01 06 01 07 00 53 F7",
     [](CCtrlBase* b) {
       CRpyProtocol m(b);
       m.SetProtocol(7, 0);  // set out of order: the wire lists them ascending
       m.SetProtocol(2, 1);
       m.SetProtocol(6, 1);
       return EncodeFrame(m);
     },
     "OnRpyProtocol",
     [](const CRecord& r) {
       const auto& m = r.As<CRpyProtocol>();
       // Runs over the protocols 0 to 14 to show that no flag besides the three listed was set.
       for (int p = 0; p < 15; ++p) EXPECT_EQ(m.IsSupported(p), p == 2 || p == 6 || p == 7) << p;
       EXPECT_EQ(m.GetVersion(2), 1);
       EXPECT_EQ(m.GetVersion(6), 1);
       EXPECT_EQ(m.GetVersion(7), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Examples, CtrlExamples, ::testing::ValuesIn(kExamples),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply that nobody filled in has to be recognisable: 0xFFFF stands for an unknown version and
// build, whereas 0 could be taken for a real one.
TEST(CtrlRpyVersionSpec, StartsAsUnknown) {
  CTestPort port;
  CRecordingCtrl ctrl(&port);
  CRpyVersionSpec m(&ctrl);
  EXPECT_EQ(m.target, 3);
  EXPECT_EQ(m.GetVersion(), 0xFFFF);
  EXPECT_EQ(m.GetBuild(), 0xFFFF);
  CAckSetSerial ack(&ctrl);
  EXPECT_EQ(ack.status, 0);
}

TEST(CtrlRpyProtocol, AnEmptyListIsTheSinglePayloadByteZero) {
  CLink link;
  CRpyProtocol m(&link.ctrl);
  const Bytes frame = EncodeFrame(m);
  // Seven header bytes, the count, the check and F7 make 10.
  ASSERT_EQ(frame.size(), 10u);
  EXPECT_EQ(frame[7], 0x00);
}

TEST(CtrlRpyProtocol, CountZeroClearsEveryFlagButKeepsVersions) {
  CLink link;
  CRpyProtocol m(&link.ctrl);
  m.SetProtocol(2, 5);
  Bytes frame = Hex("F0 7D 7F 7F 07 00 03 00 00 F7");
  FixChecksum(frame);
  CMsgBuffer buffer(frame.data(), static_cast<uint32_t>(frame.size() * 8));
  // Decode the same object again, as Decode specifies: flags cleared, versions kept.
  link.port.Deliver(frame);  // sets the last header for the decoder
  // Decode starts at the payload, so the position is moved past the seven header bytes, to bit 56.
  // It returns the length of the whole frame in bytes, check and F7 included.
  buffer.SetBitPos(7 * 8);
  EXPECT_EQ(m.Decode(buffer), frame.size());
  for (int p = 0; p < 15; ++p) EXPECT_FALSE(m.IsSupported(p));
  EXPECT_EQ(m.GetVersion(2), 5);
}

TEST(CtrlRpyProtocol, APairWithProtocol15OrMoreIsSkippedAndLaterPairsStillRead) {
  CLink link;
  // The count is 3. The pairs 0F 01 and 7F 02 name protocols beyond the table and must be read
  // past without being stored, so that 06 01 is still found at its place.
  Bytes frame = Hex("F0 7D 7F 7F 07 00 03 03 0F 01 7F 02 06 01 00 F7");
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  const auto& m = link.ctrl.last.As<CRpyProtocol>();
  EXPECT_TRUE(m.IsSupported(6));
  EXPECT_EQ(m.GetVersion(6), 1);
  EXPECT_FALSE(m.IsSupported(15));
  EXPECT_EQ(m.GetVersion(15), 0);
}

// The reply masks its single-byte fields to seven bits instead of refusing them: 0x81 goes out as
// 0x01 and 0x84 as 0x04. The byte fields tested in CtrlEncode behave differently and stop the
// whole frame.
TEST(CtrlRpyVersion, SingleByteFieldsLoseBit7InThePackedForm) {
  CLink link;
  CRpyVersion m(&link.ctrl);
  m.info1 = 0x81;
  m.running = 0x84;
  const Bytes frame = EncodeFrame(m);
  ASSERT_EQ(frame.size(), 27u);
  EXPECT_EQ(frame[7], 0x01);
  EXPECT_EQ(frame[12], 0x04);
  link.port.Deliver(frame);
  EXPECT_EQ(link.ctrl.last.As<CRpyVersion>().running, 4);
}

struct IgnoredCase {
  const char* name;
  const char* frame;
};

class CtrlIgnored : public ::testing::TestWithParam<IgnoredCase> {};

// An unknown version or message id is no error: the port accepts the frame and returns kStatusOK,
// and the header shows that it was parsed as protocol 7, yet no handler is called.
TEST_P(CtrlIgnored, ReachesOnMessageAndIsIgnored) {
  CLink link;
  Bytes frame = Hex(GetParam().frame);
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.port.GetLastHeader().protocol, 7);
  EXPECT_EQ(link.ctrl.last.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CtrlIgnored,
                         ::testing::Values(IgnoredCase{"Version1", "F0 7D 7F 7F 07 01 00 00 F7"},
                                           IgnoredCase{"MessageId10", "F0 7D 7F 7F 07 00 0A 00 F7"},
                                           IgnoredCase{"MessageId127", "F0 7D 7F 7F 07 00 7F 00 F7"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A data byte with bit 7 set would be a status byte inside a SysEx, so encoding yields no frame at
// all.
TEST(CtrlEncode, AByteFieldOf0x80OrMoreIsNotSentOnASevenBitPort) {
  CLink link;
  CQryVersionSpec query(&link.ctrl);
  query.target = 0x80;
  EXPECT_TRUE(EncodeFrame(query).empty());
  CRpyProtocol reply(&link.ctrl);
  reply.SetProtocol(2, 0x90);
  EXPECT_TRUE(EncodeFrame(reply).empty());

  // On a link made with false the same value is allowed, and the frame has its usual 10 bytes.
  CLink plain(false);
  CQryVersionSpec plainQuery(&plain.ctrl);
  plainQuery.target = 0x80;
  EXPECT_EQ(EncodeFrame(plainQuery).size(), 10u);
}

TEST(CtrlEncode, AMessageThatDoesNotFitReturnsZero) {
  CLink link;
  CRpyVersion m(&link.ctrl);
  // The frame needs 7 header bytes, 18 of payload, the check and F7, which is 27; a limit of 26 is
  // one short and must give nothing rather than a truncated frame.
  EXPECT_TRUE(EncodeFrame(m, 26).empty());
  EXPECT_EQ(EncodeFrame(m, 27).size(), 27u);
}

}  // namespace
