// Frames outside the format: never read past their end, dropped with "Buffer size error"
// before any handler runs.

#include <gtest/gtest.h>

#include <string>

#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using namespace QuorTest;

namespace {

// One malformed frame. The byte before F7 is a placeholder: with the right check filled in, the
// frame cannot be dropped for a CRC error, so the size check is what has to catch it.
struct BadFrame {
  const char* name;
  const char* frame;  // the checksum byte is fixed up by the test
};

class DroppedFrames : public ::testing::TestWithParam<BadFrame> {};

TEST_P(DroppedFrames, ReturnBufferSizeErrorAndReachNoHandler) {
  CLink link;
  Bytes frame = Hex(GetParam().frame);
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusBufferSize);
  // The sum over all three recorders also catches a frame that reached the handler of another
  // protocol.
  EXPECT_EQ(link.ctrl.last.calls + link.it.last.calls + link.ui.last.calls, 0);
  EXPECT_EQ(link.port.GetErrorText(kStatusBufferSize), "Buffer size error");
}

// The cases cut a field short, count more elements than follow, or announce too much data. In
// ITXfrDataLongerThanArrived the packed length 00 00 00 00 50 is 10, but three bytes follow. In
// ITXfrDataHugeLength, 7F 7F 7F 7F 78 unpacks to 0xFFFFFFFF, where a 32-bit sum of position and
// length would wrap round and look small.
INSTANTIATE_TEST_SUITE_P(
    Cases, DroppedFrames,
    ::testing::Values(
        // control
        BadFrame{"CtrlRpyVersionWithoutPayload", "F0 7D 7F 7F 07 00 01 00 F7"},
        BadFrame{"CtrlRpyVersionSpecMissingBuild", "F0 7D 7F 7F 07 00 07 00 00 64 00 00 F7"},
        BadFrame{"CtrlRpyProtocolCountingMorePairsThanArrived", "F0 7D 7F 7F 07 00 03 05 02 01 00 F7"},
        BadFrame{"CtrlReqRebootWithoutTarget", "F0 7D 7F 7F 07 00 04 00 F7"},
        // image transfer
        BadFrame{"ITAckWithoutStatus", "F0 7D 7F 7F 02 01 05 00 F7"},
        BadFrame{"ITAckStatusRunningIntoTheChecksum", "F0 7D 7F 7F 02 01 05 00 00 00 F7"},
        BadFrame{"ITRpyInfoBlockCount17", "F0 7D 7F 7F 02 01 01 00 08 40 00 F7"},
        BadFrame{"ITRpyInfoCountMoreRegionsThanArrived", "F0 7D 7F 7F 02 01 01 00 00 20 00 00 00 00 08 00 F7"},
        BadFrame{"ITXfrDataLongerThanArrived", "F0 7D 7F 7F 02 01 04 00 00 00 00 50 01 02 03 00 F7"},
        BadFrame{"ITXfrDataLongerThanTheReceiveArea", "F0 7D 7F 7F 02 01 04 00 00 00 10 08 00 F7"},
        BadFrame{"ITXfrDataHugeLength", "F0 7D 7F 7F 02 01 04 7F 7F 7F 7F 78 00 F7"},
        BadFrame{"ITMemDumpLengthIntoTheChecksum", "F0 7D 7F 7F 02 01 0F 00 00 00 00 00 00 00 08 00 F7"},
        // display
        BadFrame{"UIAckBeginShortStatus", "F0 7D 7F 7F 06 01 01 00 00 00 F7"},
        BadFrame{"UIRpyInfoCount12ButTooFewElements", "F0 7D 7F 7F 06 01 05 00 00 00 00 0C 00 01 02 00 F7"},
        BadFrame{"UIRpyInfoCountWithoutElements", "F0 7D 7F 7F 06 01 05 00 00 00 00 02 00 F7"},
        BadFrame{"UIReqTextLongerThanArrived", "F0 7D 7F 7F 06 01 06 00 00 00 00 00 00 05 41 42 43 00 F7"},
        BadFrame{"UIReqTextHugeLengthFewCharacters", "F0 7D 7F 7F 06 01 06 00 00 00 7F 7F 7F 7F 41 00 F7"},
        BadFrame{"UIReqProgressWithoutValue", "F0 7D 7F 7F 06 01 07 00 01 00 00 F7"}),
    [](const auto& info) { return std::string(info.param.name); });

// Both frames go through the same link, so a dropped frame must leave nothing behind in the port
// that spoils the next one.
TEST(BadInput, ACleanFrameAfterADroppedOneIsHandled) {
  CLink link;
  Bytes bad = Hex("F0 7D 7F 7F 02 01 05 00 F7");
  FixChecksum(bad);
  EXPECT_EQ(link.port.Deliver(bad), kStatusBufferSize);
  Quor::Protocol::IT::CAckXfrData ack(&link.it);
  ack.status = 0;
  EXPECT_EQ(link.port.Deliver(EncodeFrame(ack)), kStatusOK);
  EXPECT_EQ(link.it.last.handler, "OnAckXfrData");
}

TEST(BadInput, TrailingPayloadBytesAfterTheFieldsAreAccepted) {
  // The fields end before the checksum byte: the frame is inside the format.
  CLink link;
  // The target is 04; 11 and 22 are surplus payload. The check still covers them, because it is
  // the last byte before F7 wherever the fields end.
  Bytes frame = Hex("F0 7D 7F 7F 07 00 04 04 11 22 00 F7");
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.ctrl.last.As<Quor::Protocol::Ctrl::CReqReboot>().target, 4);
}

}  // namespace
