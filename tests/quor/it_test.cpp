#include "quor/protocol/it/it_messages.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using namespace Quor::Protocol::IT;
using namespace QuorTest;

namespace {

Bytes Block(uint32_t n) {
  Bytes bytes(n);
  for (uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(0xC5 + 3 * i);
  return bytes;
}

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
  for (size_t i = 1; i + 1 < frame.size(); ++i) EXPECT_LT(frame[i], 0x80) << i;
  EXPECT_TRUE(EncodeFrame(m, 127).empty()) << "one byte short: nothing to send";

  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.it.last.handler, "OnReqXfrData");
  EXPECT_EQ(link.it.last.bytes, data);
}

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
  EXPECT_EQ(EncodeFrame(m).size(), 14 + GetParam().wireData);
}

INSTANTIATE_TEST_SUITE_P(Examples, ITXfrDataLength,
                         ::testing::Values(LengthCase{0, 0}, LengthCase{7, 8}, LengthCase{8, 10}, LengthCase{99, 114}));

TEST(ITRpyInfo, ThreeBlocksOfOneRegionAre63BytesAndEmptyBlocks18) {
  CLink link;
  CRpyInfo empty(&link.it);
  EXPECT_EQ(EncodeFrame(empty).size(), 18u);

  CRpyInfo m(&link.it);
  for (int b = 0; b < CRpyInfo::kBlocks; ++b) {
    m.blocks[b].count = 1;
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
  const Row rows[] = {
      {"CQryInfo", EncodeFrame(qryInfo).size(), 9},
      {"CReqXfrBegin", EncodeFrame(xfrBegin).size(), 25},
      {"CAckXfrBegin", EncodeFrame(ackXfrBegin).size(), 12},
      {"CReqXfrEnd", EncodeFrame(xfrEnd).size(), 12},
      {"CReqErase", EncodeFrame(erase).size(), 20},
      {"CReqReset", EncodeFrame(reset).size(), 9},
      {"CReqChecksum", EncodeFrame(checksum).size(), 21},
      {"CRpyChecksum", EncodeFrame(rpyChecksum).size(), 15},
      {"CReqMemDump", EncodeFrame(reqMemDump).size(), 25},
      {"CAckMemDump", EncodeFrame(memDump).size(), 17 + 4},
      {"CReqMemWrite", EncodeFrame(memWrite).size(), 30 + 4},
      {"CAckMemWrite", EncodeFrame(ackMemWrite).size(), 17},
      {"CReqUpdRefChecksum", EncodeFrame(updRef).size(), 9},
      {"CAckUpdRefChecksum", EncodeFrame(ackUpdRef).size(), 12},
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
  EXPECT_EQ(v0.it.last.As<CReqMemWrite>().word4, 0u);

  CLink v1(true, 1);
  CReqMemWrite m1(&v1.it);
  m1.word4 = 44;
  const Bytes frame1 = EncodeFrame(m1);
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
    FixChecksum(frame);
    EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
    EXPECT_EQ(link.it.last.calls, version <= 2 ? 1 : 0) << version;
  }
}

TEST(ITMessageId, IdsAbove19AreIgnored) {
  CLink link;
  Bytes frame = Hex("F0 7D 7F 7F 02 01 14 00 F7");
  FixChecksum(frame);
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.it.last.calls, 0);
}

TEST(ITEncode, AByteFieldOf0x80OrMoreIsNotSentOnASevenBitPort) {
  CLink link;
  CReqChecksum m(&link.it);
  m.byte2 = 0x80;
  EXPECT_TRUE(EncodeFrame(m).empty());
  CLink plain(false);
  CReqChecksum p(&plain.it);
  p.byte2 = 0x80;
  EXPECT_EQ(EncodeFrame(p).size(), 7u + 2 + 4 + 4 + 2);
}

TEST(ITEncode, ByteStringsNoReceiverCouldHoldAreNotSent) {
  CLink link;
  const Bytes big(1025, 1);
  CReqXfrData tooLong(&link.it);
  tooLong.length = 1025;
  tooLong.data = big.data();
  EXPECT_TRUE(EncodeFrame(tooLong, 2000).empty());
  CReqXfrData noData(&link.it);
  noData.length = 5;
  EXPECT_TRUE(EncodeFrame(noData).empty());
  CRpyInfo tooMany(&link.it);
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
  ASSERT_EQ(frame.size(), 17u + PackedSize(1024));
  EXPECT_EQ(link.port.Deliver(frame), kStatusOK);
  EXPECT_EQ(link.it.last.bytes, data);
}

}  // namespace
