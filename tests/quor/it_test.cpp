/*
 * Checks the IT messages against frames written out by hand and against lengths worked out from
 * the packed field widths. A test builds a message on a link's protocol object, turns it into a
 * frame with EncodeFrame, and often delivers that frame to the same link's port, where the decoded
 * message ends up in link.it.last. The table of frames drives both directions, and the tests after
 * it look at the limits: length, version, message id and values that cannot be sent. Each test
 * makes its own link, so no record carries over from one test to another.
 */
#include "quor/protocol/it/it_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>

#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using namespace Quor::Protocol::IT;
using namespace QuorTest;

namespace {

// The bytes start C5, C8, CB. The step of 3 is odd, so 256 neighbouring bytes all differ and a
// lost or shifted byte shows up; many have bit 7 set, which the packed form has to carry across.
Bytes Block(uint32_t n) {
  Bytes bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0xC5 + 3 * i);
  return bytes;
}

// Every image transfer frame the transfer client sends or reads, written out by hand from the
// format (packed16 = the 16 bits then 5 zero bits, packed32 = the 32 bits then 3 zero bits,
// packed bytes = the bits in order then zero bits, all in 7-bit groups; checksum = bits 15 to
// 9 of the CRC-16/CCITT-FALSE of the bytes before it), with the sample image's values.
using ITRow = SWireRow<CITBase>;

class ITWire : public ::testing::TestWithParam<ITRow> {};

TEST_P(ITWire, EncodesToTheFrameAndDecodesBack) {
  CLink link;
  // The cast names the base type that the rows' encoders take as their argument.
  ExpectBothWays(GetParam(), link.port, static_cast<CITBase*>(&link.it), link.it.last);
}

// Encodes a message as its constructor leaves it, for rows that need no field set.
template <class Msg>
Bytes Plain(CITBase* base) {
  Msg m(base);
  return EncodeFrame(m);
}

// The status is captured by value because the returned function lives on in the table, long after
// this call has ended.
template <class Ack>
std::function<Bytes(CITBase*)> AckWith(uint16_t status) {
  return [status](CITBase* base) {
    Ack m(base);
    m.status = status;
    return EncodeFrame(m);
  };
}

// The counterpart of AckWith: a row gives both the same number, so the status sent must be the
// status decoded.
template <class Ack>
std::function<void(const CRecord&)> StatusIs(uint16_t status) {
  return [status](const CRecord& r) { EXPECT_EQ(r.As<Ack>().status, status); };
}

// Packs to 7F 60 00 10: the 24 bits 11111111 10000000 00000001 are cut into groups of seven and
// the last group is filled up with four zero bits.
const uint8_t kThreeBytes[] = {0xFF, 0x80, 0x01};

// A row holds its name, the frame in hex, the function that encodes it, the handler expected to be
// called and a check of the decoded fields. In the frames, byte 5 is the protocol version and byte
// 6 the message id; the fields follow, then the checksum and F7. A message without fields
// therefore takes 9 bytes.
const ITRow kITRows[] = {
    {"QryInfo", "F0 7D 7F 7F 02 01 00 33 F7", Plain<CQryInfo>, "OnQryInfo", [](const CRecord&) {}},
    {"RpyInfoFlashAndEraseUnit",
     "F0 7D 7F 7F 02 01 01 00 00 20 00 00 00 00 00 00 01 00 00 00 00 00 08 00 00 00 00 00 00 00 00 23 F7",
     [](CITBase* b) {
       CRpyInfo m(b);
       // The count is a packed16: 1 shifted left by 5 gives 00 00 20. The region follows as three
       // packed32 words, where 262144 becomes 00 01 00 00 00 and 16384 becomes 00 00 08 00 00.
       m.blocks[0].count = 1;
       m.blocks[0].regions[0] = {0, 262144, 16384};
       return EncodeFrame(m);
     },
     "OnRpyInfo",
     [](const CRecord& r) {
       const auto& m = r.As<CRpyInfo>();
       EXPECT_EQ(m.blocks[0].count, 1);
       EXPECT_EQ(m.blocks[0].regions[0].word1, 0u);
       EXPECT_EQ(m.blocks[0].regions[0].word2, 262144u);
       EXPECT_EQ(m.blocks[0].regions[0].word3, 16384u);
       // Empty blocks still travel as a count of zero, three bytes each, so the decoder finds
       // every block's count in turn.
       EXPECT_EQ(m.blocks[1].count, 0);
       EXPECT_EQ(m.blocks[2].count, 0);
     }},
    {"RpyInfoNoRegion", "F0 7D 7F 7F 02 01 01 00 00 00 00 00 00 00 00 00 4D F7", Plain<CRpyInfo>, "OnRpyInfo",
     [](const CRecord& r) { EXPECT_EQ(r.As<CRpyInfo>().blocks[0].count, 0); }},
    {"ReqEraseBlock2", "F0 7D 7F 7F 02 01 08 00 00 00 00 00 00 00 00 00 00 10 2E F7",
     [](CITBase* b) {
       CReqErase m(b);
       // The block number is a packed32 after two packed16 words, so 2 shifted left by 3 ends the
       // field with 10.
       m.block = 2;
       return EncodeFrame(m);
     },
     "OnReqErase",
     [](const CRecord& r) {
       const auto& m = r.As<CReqErase>();
       EXPECT_EQ(m.word1, 0);
       EXPECT_EQ(m.word2, 0);
       EXPECT_EQ(m.block, 2u);
     }},
    {"AckErase", "F0 7D 7F 7F 02 01 09 00 00 00 4D F7", AckWith<CAckErase>(0), "OnAckErase", StatusIs<CAckErase>(0)},
    {"AckEraseStatus0x1234", "F0 7D 7F 7F 02 01 09 09 0D 00 39 F7", AckWith<CAckErase>(0x1234), "OnAckErase",
     StatusIs<CAckErase>(0x1234)},
    {"ReqXfrBeginOS", "F0 7D 7F 7F 02 01 02 00 00 00 00 00 00 00 00 10 00 00 00 00 2E 0F 40 5E F7",
     [](CITBase* b) {
       CReqXfrBegin m(b);
       m.address = 0x8000;
       // 94456 is 0x170F8; shifted left by 3 it is 0xB87C0, which splits into the groups 00 00 2E
       // 0F 40.
       m.size = 94456;
       return EncodeFrame(m);
     },
     "OnReqXfrBegin",
     [](const CRecord& r) {
       const auto& m = r.As<CReqXfrBegin>();
       EXPECT_EQ(m.word1, 0);
       EXPECT_EQ(m.word2, 0);
       EXPECT_EQ(m.address, 0x8000u);
       EXPECT_EQ(m.size, 94456u);
     }},
    {"AckXfrBegin", "F0 7D 7F 7F 02 01 03 00 00 00 79 F7", AckWith<CAckXfrBegin>(0), "OnAckXfrBegin",
     StatusIs<CAckXfrBegin>(0)},
    {"ReqXfrDataThreeBytes", "F0 7D 7F 7F 02 01 04 00 00 00 00 18 7F 60 00 10 20 F7",
     [](CITBase* b) {
       CReqXfrData m(b);
       // The length travels as a packed32 of its own (3 becomes 00 00 00 00 18) and counts the
       // bytes before packing, not the four that carry them.
       m.length = 3;
       m.data = kThreeBytes;
       return EncodeFrame(m);
     },
     "OnReqXfrData",
     [](const CRecord& r) {
       EXPECT_EQ(r.As<CReqXfrData>().length, 3u);
       // The content is compared through the record's own bytes, because packed reads return a
       // pointer into a shared scratch area that a later read overwrites.
       EXPECT_EQ(r.bytes, Bytes(kThreeBytes, kThreeBytes + 3));
     }},
    {"AckXfrData", "F0 7D 7F 7F 02 01 05 00 00 00 6A F7", AckWith<CAckXfrData>(0), "OnAckXfrData",
     StatusIs<CAckXfrData>(0)},
    {"AckXfrDataStatus5", "F0 7D 7F 7F 02 01 05 00 01 20 61 F7", AckWith<CAckXfrData>(5), "OnAckXfrData",
     StatusIs<CAckXfrData>(5)},
    {"ReqXfrEnd", "F0 7D 7F 7F 02 01 06 75 36 20 7B F7",
     [](CITBase* b) {
       CReqXfrEnd m(b);
       // 0xEAD9 shifted left by 5 is 0x1D5B20, sent as 75 36 20.
       m.checksum = 0xEAD9;
       return EncodeFrame(m);
     },
     "OnReqXfrEnd", [](const CRecord& r) { EXPECT_EQ(r.As<CReqXfrEnd>().checksum, 0xEAD9); }},
    {"AckXfrEnd", "F0 7D 7F 7F 02 01 07 00 00 00 1C F7", AckWith<CAckXfrEnd>(0), "OnAckXfrEnd",
     StatusIs<CAckXfrEnd>(0)},
    {"AckXfrEndStatus7", "F0 7D 7F 7F 02 01 07 00 01 60 33 F7", AckWith<CAckXfrEnd>(7), "OnAckXfrEnd",
     StatusIs<CAckXfrEnd>(7)},
    {"AckReset", "F0 7D 7F 7F 02 01 0B 00 00 00 3B F7", AckWith<CAckReset>(0), "OnAckReset", StatusIs<CAckReset>(0)},
    // Requests whose neighbouring fields have the same width: distinct values pin their order.
    {"ReqMemDump", "F0 7D 7F 7F 02 01 0E 00 00 20 00 00 40 00 00 10 00 00 00 00 00 10 00 33 F7",
     [](CITBase* b) {
       CReqMemDump m(b);
       m.word1 = 1;
       m.word2 = 2;
       m.word3 = 0x8000;
       m.word4 = 256;
       return EncodeFrame(m);
     },
     "OnReqMemDump",
     [](const CRecord& r) {
       const auto& m = r.As<CReqMemDump>();
       EXPECT_EQ(m.word1, 1);
       EXPECT_EQ(m.word2, 2);
       EXPECT_EQ(m.word3, 0x8000u);
       EXPECT_EQ(m.word4, 256u);
     }},
    {"ReqChecksum", "F0 7D 7F 7F 02 01 0C 01 02 00 00 08 00 00 00 00 07 27 00 0E F7",
     [](CITBase* b) {
       CReqChecksum m(b);
       // The two byte fields go out as single unpacked bytes, here 01 02, unlike the words after
       // them.
       m.byte1 = 1;
       m.byte2 = 2;
       m.word3 = 0x4000;
       m.word4 = 14960;
       return EncodeFrame(m);
     },
     "OnReqChecksum",
     [](const CRecord& r) {
       const auto& m = r.As<CReqChecksum>();
       EXPECT_EQ(m.byte1, 1);
       EXPECT_EQ(m.byte2, 2);
       EXPECT_EQ(m.word3, 0x4000u);
       EXPECT_EQ(m.word4, 14960u);
     }},
};

INSTANTIATE_TEST_SUITE_P(ToolFrames, ITWire, ::testing::ValuesIn(kITRows), WireRowName<ITRow>);

// 99 bytes are 792 bits, which need 114 groups of seven. With 9 bytes of framing and 5 for the
// packed length that makes 128.
TEST(ITXfrData, NinetyNineBytesMakeExactlyA128ByteFrame) {
  CLink link;
  const Bytes data = Block(99);
  CReqXfrData m(&link.it);
  m.length = 99;
  m.data = data.data();
  const Bytes frame = EncodeFrame(m, 128);
  ASSERT_EQ(frame.size(), 128u);
  EXPECT_EQ(frame[4], 2);
  EXPECT_EQ(frame[5], 1);
  EXPECT_EQ(frame[6], 4);
  // Leaves out the first and last byte, F0 and F7, the two that have bit 7 set.
  for (size_t i = 1; i + 1 < frame.size(); ++i) EXPECT_LT(frame[i], 0x80) << i;
  EXPECT_TRUE(EncodeFrame(m, 127).empty()) << "one byte short: nothing to send";

  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.it.last.handler, "OnReqXfrData");
  EXPECT_EQ(link.it.last.bytes, data);
}

// wireData is the number of packed bytes, 8 * length / 7 rounded up.
struct LengthCase {
  uint32_t length;
  size_t wireData;
};

class ITXfrDataLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ITXfrDataLength, CarriesCeilEightNOverSevenDataBytes) {
  CLink link;
  const Bytes data = Block(GetParam().length);
  CReqXfrData m(&link.it);
  m.length = GetParam().length;
  m.data = data.data();
  // 14 is the 9 bytes of framing plus the 5 of the packed length.
  EXPECT_EQ(EncodeFrame(m).size(), 14 + GetParam().wireData);
}

// 7 bytes fill 8 groups exactly; one byte more makes 64 bits, which spill into a tenth group.
INSTANTIATE_TEST_SUITE_P(Examples, ITXfrDataLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{7, 8}, LengthCase{8, 10}, LengthCase{99, 114}));

// An empty reply is 9 bytes of framing plus three counts of 3 bytes. Each region adds three
// packed32 words, 15 bytes, so one per block gives 18 + 45 = 63.
TEST(ITRpyInfo, ThreeBlocksOfOneRegionAre63BytesAndEmptyBlocks18) {
  CLink link;
  CRpyInfo empty(&link.it);
  EXPECT_EQ(EncodeFrame(empty).size(), 18u);

  CRpyInfo m(&link.it);
  for (int b = 0; b < CRpyInfo::kBlocks; ++b) {
    m.blocks[b].count = 1;
    // The top bit tests the full 32-bit width, and adding the block number shows whether blocks
    // get swapped.
    m.blocks[b].regions[0] = {0x80000000u + static_cast<uint32_t>(b), 2, 4096};
  }
  const Bytes frame = EncodeFrame(m);
  ASSERT_EQ(frame.size(), 63u);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  const auto& got = link.it.last.As<CRpyInfo>();
  EXPECT_EQ(got.blocks[0].count, 1);
  EXPECT_EQ(got.blocks[0].regions[0].word3, 4096u);
  EXPECT_EQ(got.blocks[2].regions[0].word1, 0x80000002u);
}

TEST(ITFrameLengths, EveryMessageHasItsPackedFrameLength) {
  CLink link;
  CITBase* it = &link.it;
  const Bytes three = Block(3);
  struct Row {
    const char* name;
    size_t size;
    size_t expected;
  };
  // Only the byte strings need setting up. The other fields can keep their initial values, since a
  // packed field has the same width whatever it holds.
  CReqMemWrite memWrite(it);
  memWrite.length = 3;
  memWrite.data = three.data();
  CAckMemDump memDump(it);
  memDump.length = 3;
  memDump.data = three.data();
  CQryInfo qryInfo(it);
  CReqXfrBegin xfrBegin(it);
  CAckXfrBegin ackXfrBegin(it);
  CReqXfrEnd xfrEnd(it);
  CReqErase erase(it);
  CReqReset reset(it);
  CReqChecksum checksum(it);
  CRpyChecksum rpyChecksum(it);
  CReqMemDump reqMemDump(it);
  CAckMemWrite ackMemWrite(it);
  CReqUpdRefChecksum updRef(it);
  CAckUpdRefChecksum ackUpdRef(it);
  // Lengths add up from 9 bytes of framing, 1 per byte field, 3 per packed16 and 5 per packed32:
  // CReqXfrBegin is 9 + 3 + 3 + 5 + 5 = 25. The + 4 terms are the three data bytes after packing.
  const Row rows[] = {
      {"CQryInfo", EncodeFrame(qryInfo).size(), 9},           {"CReqXfrBegin", EncodeFrame(xfrBegin).size(), 25},
      {"CAckXfrBegin", EncodeFrame(ackXfrBegin).size(), 12},  {"CReqXfrEnd", EncodeFrame(xfrEnd).size(), 12},
      {"CReqErase", EncodeFrame(erase).size(), 20},           {"CReqReset", EncodeFrame(reset).size(), 9},
      {"CReqChecksum", EncodeFrame(checksum).size(), 21},     {"CRpyChecksum", EncodeFrame(rpyChecksum).size(), 15},
      {"CReqMemDump", EncodeFrame(reqMemDump).size(), 25},    {"CAckMemDump", EncodeFrame(memDump).size(), 17 + 4},
      {"CReqMemWrite", EncodeFrame(memWrite).size(), 30 + 4}, {"CAckMemWrite", EncodeFrame(ackMemWrite).size(), 17},
      {"CReqUpdRefChecksum", EncodeFrame(updRef).size(), 9},  {"CAckUpdRefChecksum", EncodeFrame(ackUpdRef).size(), 12},
  };
  for (const Row& row : rows) EXPECT_EQ(row.size, row.expected) << row.name;
}

TEST(ITReqMemWrite, Word4TravelsOnlyWhenTheOwnProtocolVersionIsOneOrMore) {
  CLink v0(true, 0);
  CReqMemWrite m0(&v0.it);
  m0.word3 = 3;
  m0.word4 = 44;
  const Bytes frame0 = EncodeFrame(m0);
  EXPECT_EQ(frame0.size(), 25u);
  EXPECT_EQ(frame0[5], 0);
  EXPECT_EQ(v0.port.Deliver(frame0), kStatusOK);
  // The 44 set on the sender was left out of the frame, so the receiver reports 0.
  EXPECT_EQ(v0.it.last.As<CReqMemWrite>().word4, 0u);

  CLink v1(true, 1);
  CReqMemWrite m1(&v1.it);
  m1.word4 = 44;
  const Bytes frame1 = EncodeFrame(m1);
  // Five bytes more than the version 0 frame: word4 as a packed32.
  EXPECT_EQ(frame1.size(), 30u);
  EXPECT_EQ(v1.port.Deliver(frame1), kStatusOK);
  EXPECT_EQ(v1.it.last.As<CReqMemWrite>().word4, 44u);

  // The receiver decides by its own version, not by the header: a version-0 frame decoded
  // by a version-1 object reads a word4 that is not there, and is dropped.
  EXPECT_EQ(v1.port.Deliver(frame0), kStatusBufferSize);
}

TEST(ITVersion, AcceptsVersions0To2AndIgnoresOthers) {
  for (int version = 0; version < 5; ++version) {
    CLink link;
    Bytes frame = Hex("F0 7D 7F 7F 02 00 00 00 F7");
    frame[5] = static_cast<uint8_t>(version);
    // The checksum covers the version byte, so it is worked out again after the change; otherwise
    // a frame could be turned away for its checksum and not for its version.
    FixChecksum(frame);
    EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
    // Deliver returns kStatusOK for ignored versions as well, so the number of handler calls is
    // what tells them apart.
    EXPECT_EQ(link.it.last.calls, version <= 2 ? 1 : 0) << version;
  }
}

TEST(ITMessageId, IdsAbove19AreIgnored) {
  CLink link;
  // 0x14 is 20, the first id above the range.
  Bytes frame = Hex("F0 7D 7F 7F 02 01 14 00 F7");
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.it.last.calls, 0);
}

TEST(ITEncode, AByteFieldOf0x80OrMoreIsNotSentOnASevenBitPort) {
  CLink link;
  CReqChecksum m(&link.it);
  m.byte2 = 0x80;
  // Byte fields are not packed, so a value with bit 7 set has no form on this port and the whole
  // frame is withheld.
  EXPECT_TRUE(EncodeFrame(m).empty());
  CLink plain(false);
  CReqChecksum p(&plain.it);
  p.byte2 = 0x80;
  // Without packing the words take 4 bytes each: 7 of header, 2 byte fields, two words and 2 at
  // the end.
  EXPECT_EQ(EncodeFrame(p).size(), 7u + 2 + 4 + 4 + 2);
}

TEST(ITEncode, ByteStringsNoReceiverCouldHoldAreNotSent) {
  CLink link;
  const Bytes big(1025, 1);
  CReqXfrData tooLong(&link.it);
  tooLong.length = 1025;
  tooLong.data = big.data();
  // The limit of 2000 leaves ample room for the 14 + 1172 bytes this would take, so the refusal
  // comes from the length of the string.
  EXPECT_TRUE(EncodeFrame(tooLong, 2000).empty());
  CReqXfrData noData(&link.it);
  noData.length = 5;
  // A length without a data pointer is refused as well.
  EXPECT_TRUE(EncodeFrame(noData).empty());
  CRpyInfo tooMany(&link.it);
  // 17 regions would make a frame of 18 + 17 * 15 = 273 bytes, so here too the room is not what
  // stops it.
  tooMany.blocks[1].count = 17;
  EXPECT_TRUE(EncodeFrame(tooMany, 2000).empty());
}

TEST(ITEncode, AFullReceiveAreaRoundTrips) {
  CLink link;
  const Bytes data = Block(1024);
  CAckMemDump m(&link.it);
  m.length = 1024;
  m.data = data.data();
  const Bytes frame = EncodeFrame(m, 2000);
  // 1024 bytes pack into 1171, for a frame of 1188 bytes.
  ASSERT_EQ(frame.size(), 17u + PackedSize(1024));
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.it.last.bytes, data);
}

}  // namespace
