/*
 * Checks how a MIDI port receives frames, keeps its table of handlers, frames outgoing messages
 * and words its errors. A frame written as hex goes through Deliver into Receive, which returns
 * the status of the first failed check or passes the buffer to the handler in the slot named by
 * the protocol byte, and then returns that handler's status. Registration decides who sits in a
 * slot; a slot without a handler of its own holds the shared placeholder. Handlers take the port's
 * address, so each test declares the port first.
 */
#include "quor/port/port_base.h"

#include <gtest/gtest.h>

#include <string>

#include "quor/port/protocol_base.h"
#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using namespace QuorTest;

namespace {

// A handler that counts the frames it is handed and keeps the header.
class CCountingHandler : public CProtocolBase {
public:
  CCountingHandler(CPortBase* port, int id, int result = kStatusOK)
      : CProtocolBase(port, 0), m_id(id), m_result(result) {}
  int OnMessage(CMsgBuffer& buffer, const CMsgHeader& h) override {
    ++calls;
    header = h;
    // Taken before anything reads the payload, and counted in bits: behind seven header bytes it
    // is 7 * 8 = 56.
    payloadAt = buffer.GetBitPos();
    return m_result;
  }
  // The number is free, so tests can also offer 15 and -1, which have no slot.
  int GetProtocolId() const override { return m_id; }
  int calls = 0;
  CMsgHeader header;
  uint32_t payloadAt = 0;

private:
  int m_id;
  int m_result;
};

const char* kVersionQuery = "F0 7D 7F 7F 07 00 00 5F F7";

TEST(PortReceive, TheVersionQueryReachesSlot7WithItsHeader) {
  CTestPort port;
  CCountingHandler handler(&port, 7);
  port.RegisterProtocol(&handler);
  EXPECT_EQ(port.Deliver(Hex(kVersionQuery)), kStatusOK);
  ASSERT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.header.protocol, 7);
  EXPECT_EQ(handler.header.version, 0);
  EXPECT_EQ(handler.header.msgId, 0);
  EXPECT_TRUE(handler.header.packed);
  EXPECT_EQ(handler.header.payloadLength, 0);
  EXPECT_EQ(handler.payloadAt, 7u * 8) << "the buffer stands at the payload";
  EXPECT_EQ(port.GetLastHeader().protocol, 7);
}

// The checks in their order: length, manufacturer, checksum, protocol range.
struct ReceiveCase {
  const char* name;
  const char* frame;
  // True recomputes the checksum so the frame gets past that check to the later ones; false sends
  // the bytes as written.
  bool fixChecksum;
  int status;
  int calls;
};

class PortReceiveChecks : public ::testing::TestWithParam<ReceiveCase> {};

TEST_P(PortReceiveChecks, ReturnsTheFirstFailingCheckAndCallsNothing) {
  const ReceiveCase& c = GetParam();
  CTestPort port;
  CCountingHandler slot7(&port, 7);
  CCountingHandler slot14(&port, 14);
  port.RegisterProtocol(&slot7);
  port.RegisterProtocol(&slot14);
  Bytes frame = Hex(c.frame);
  // FixChecksum writes at size() - 2, so a case may ask for it only with two bytes or more; the
  // empty frame does not.
  if (c.fixChecksum) FixChecksum(frame);
  const CMsgHeader before = port.GetLastHeader();
  EXPECT_EQ(port.Deliver(frame), c.status);
  EXPECT_EQ(slot7.calls + slot14.calls, c.calls);
  if (c.status != kStatusOK) {
    EXPECT_EQ(port.GetLastHeader().protocol, before.protocol) << "a rejected frame leaves the last header";
    EXPECT_EQ(port.GetLastHeader().msgId, before.msgId);
  }
}

// Frames with two faults show which check comes first. Protocol byte 0F with checksum 00 gives
// kStatusCrcError, and the same bytes with the checksum recomputed get as far as
// kStatusUnknownProtocol. Protocol 3 is in range but has no handler here, so it returns kStatusOK
// with 0 calls. The names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, PortReceiveChecks,
    ::testing::Values(
        ReceiveCase{"EmptyFrame", "", false, kStatusBufferSize, 0},
        ReceiveCase{"EightBytesAreTooShortEvenWithABadManufacturer", "F0 00 7F 7F 07 00 00 F7", false,
                    kStatusBufferSize, 0},
        ReceiveCase{"ManufacturerBeforeChecksum", "F0 7E 7F 7F 07 00 00 00 F7", false, kStatusNotMorvek, 0},
        ReceiveCase{"WrongChecksum", "F0 7D 7F 7F 07 00 00 5E F7", false, kStatusCrcError, 0},
        ReceiveCase{"ChecksumBeforeProtocolRange", "F0 7D 7F 7F 0F 00 00 00 F7", false, kStatusCrcError, 0},
        ReceiveCase{"Protocol15", "F0 7D 7F 7F 0F 00 00 00 F7", true, kStatusUnknownProtocol, 0},
        ReceiveCase{"Protocol14IsTheLastSlot", "F0 7D 7F 7F 0E 00 00 00 F7", true, kStatusOK, 1},
        ReceiveCase{"UnregisteredProtocolGoesToThePlaceholder", "F0 7D 7F 7F 03 00 00 00 F7", true, kStatusOK, 0},
        ReceiveCase{"BytesZeroTwoThreeAndLastAreNotChecked", "00 7D 00 10 07 00 00 00 00", true, kStatusOK, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The same frame is accepted with kStatusOK elsewhere, so this status can only come from the
// handler.
TEST(PortReceive, ReturnsTheStatusOfTheHandler) {
  CTestPort port;
  CCountingHandler handler(&port, 7, kStatusBufferSize);
  port.RegisterProtocol(&handler);
  EXPECT_EQ(port.Deliver(Hex(kVersionQuery)), kStatusBufferSize);
}

// Changing byte 3 from 7F to 10 makes the old checksum wrong, so the first delivery stops before
// the handler and only the second one counts.
TEST(PortReceive, DeviceByteIsNotCheckedButCoveredByTheChecksum) {
  CTestPort port;
  CCountingHandler handler(&port, 7);
  port.RegisterProtocol(&handler);
  Bytes frame = Hex(kVersionQuery);
  frame[3] = 0x10;
  EXPECT_EQ(port.Deliver(frame), kStatusCrcError);
  FixChecksum(frame);
  EXPECT_EQ(port.Deliver(frame), kStatusOK);
  EXPECT_EQ(handler.calls, 1);
}

TEST(PortHandlerTable, ALaterRegistrationReplacesTheEarlierOne) {
  CTestPort port;
  CCountingHandler first(&port, 7);
  CCountingHandler second(&port, 7);
  EXPECT_EQ(port.RegisterProtocol(&first), 7);
  EXPECT_EQ(port.RegisterProtocol(&second), 7);
  EXPECT_EQ(port.GetHandler(7), &second);
  port.Deliver(Hex(kVersionQuery));
  EXPECT_EQ(first.calls, 0);
  EXPECT_EQ(second.calls, 1);
}

// The slot goes back to the placeholder rather than to null, so a later frame is still answered
// with kStatusOK.
TEST(PortHandlerTable, UnregisteringPutsThePlaceholderBack) {
  CTestPort port;
  CCountingHandler handler(&port, 7);
  port.RegisterProtocol(&handler);
  EXPECT_EQ(port.UnregisterProtocol(&handler), 7);
  EXPECT_EQ(port.GetHandler(7), CProtocolDummy::Instance());
  EXPECT_EQ(port.Deliver(Hex(kVersionQuery)), kStatusOK);
  EXPECT_EQ(handler.calls, 0);
}

// Unregistering returns the slot number 7 even though the table stays as it was, so the return
// value does not tell whether a handler was removed.
TEST(PortHandlerTable, AReplacedHandlerCannotUnhookItsSuccessor) {
  CTestPort port;
  CCountingHandler old(&port, 7);
  CCountingHandler current(&port, 7);
  port.RegisterProtocol(&old);
  port.RegisterProtocol(&current);
  EXPECT_EQ(port.UnregisterProtocol(&old), 7);
  EXPECT_EQ(port.GetHandler(7), &current);
  port.Deliver(Hex(kVersionQuery));
  EXPECT_EQ(current.calls, 1);
}

TEST(PortHandlerTable, EverySlotStartsWithTheOnePlaceholder) {
  CTestPort port;
  for (int p = 0; p < kProtocolSlots; ++p) EXPECT_EQ(port.GetHandler(p), CProtocolDummy::Instance());
  EXPECT_EQ(CProtocolDummy::Instance()->GetProtocolId(), 0);
  EXPECT_EQ(CProtocolDummy::Instance()->GetPort(), nullptr);
}

// The refusal is -1 for null as well, and unregistering applies the same range.
TEST(PortHandlerTable, AHandlerWithANumberOutsideTheTableIsRefused) {
  CTestPort port;
  CCountingHandler tooHigh(&port, 15);
  CCountingHandler negative(&port, -1);
  EXPECT_EQ(port.RegisterProtocol(&tooHigh), -1);
  EXPECT_EQ(port.RegisterProtocol(&negative), -1);
  EXPECT_EQ(port.RegisterProtocol(nullptr), -1);
  EXPECT_EQ(port.UnregisterProtocol(&tooHigh), -1);
}

TEST(PortFraming, WriteHeaderAndTrailerFrameAMessage) {
  CTestPort port;
  CCountingHandler handler(&port, 7);
  uint8_t array[16] = {};
  CMsgBuffer buffer(array, sizeof array * 8);
  // Starts false so that the true expected below must have been written by WriteHeader.
  bool packed = false;
  handler.WriteHeader(buffer, 0, &packed);
  EXPECT_TRUE(packed);
  handler.WriteTrailer(buffer);
  EXPECT_EQ(Bytes(array, array + buffer.GetBitPos() / 8), Hex(kVersionQuery));
}

TEST(PortFraming, AFrameThatDoesNotFitLeavesTheBufferBad) {
  CTestPort port;
  CCountingHandler handler(&port, 7);
  // One byte short of the nine that header and trailer take. Nothing is returned or thrown; the
  // failure stays in the buffer until good() is asked.
  uint8_t array[8] = {};
  CMsgBuffer buffer(array, sizeof array * 8);
  handler.WriteHeader(buffer, 0, nullptr);
  handler.WriteTrailer(buffer);
  EXPECT_FALSE(buffer.good());
}

TEST(PortFraming, AHeaderByteOf0x80OrMoreIsNotSent) {
  CTestPort port;
  // The version goes into the header, where 0x7F is the largest value a packed frame can carry, so
  // Encode returns 0 and the frame comes back empty.
  CRecordingIT it(&port, 0x80);
  Quor::Protocol::IT::CQryInfo query(&it);
  EXPECT_TRUE(EncodeFrame(query).empty());
}

// CTestPort words only 47 and a general text, so the texts for 1 to 7 must come from the base. The
// placeholder has no port, yet it still answers both kinds of code.
TEST(PortErrorText, LayerCodesAreAnsweredByTheBaseOthersByThePort) {
  CTestPort port;
  struct Row {
    int code;
    const char* text;
  };
  const Row rows[] = {{1, "Port failure"},     {2, "Message CRC error"},          {3, "Buffer size error"},
                      {4, "Unknown protocol"}, {5, "Unregistered protocol"},      {6, "Send failed"},
                      {7, "Unknown message"},  {47, "Not a Morvek MIDI Message"}, {99, "Unknown MIDI Error"}};
  for (const Row& row : rows) EXPECT_EQ(port.GetErrorText(row.code), row.text) << row.code;
  CCountingHandler handler(&port, 7);
  EXPECT_EQ(handler.GetErrorText(2), "Message CRC error");
  EXPECT_EQ(CProtocolDummy::Instance()->GetErrorText(3), "Buffer size error");
  EXPECT_EQ(CProtocolDummy::Instance()->GetErrorText(46), "Unknown MIDI Error");
}

TEST(PortSend, AHandlerSendsThroughItsPort) {
  CTestPort port;
  CCountingHandler handler(&port, 7);
  uint8_t array[2] = {1, 2};
  CMsgBuffer buffer(array, 16);
  // Send takes the bytes up to the bit position, here 16 / 8 = 2; the array was filled directly,
  // so the position is set by hand.
  buffer.SetBitPos(16);
  EXPECT_EQ(handler.Send(buffer), 0);
  EXPECT_EQ(port.sent, (Bytes{1, 2}));
  EXPECT_EQ(CProtocolDummy::Instance()->Send(buffer), kStatusPortFailure);
}

}  // namespace
