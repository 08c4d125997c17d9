/*
 * Checks reading and writing of bit fields in a byte array, counted from the most significant bit
 * of the first byte. One group of calls works at a position that it moves along, the other takes
 * the position as an argument and leaves the stored one alone. An access that fails marks the
 * buffer bad for good, so callers can make several accesses and ask good() once at the end.
 */
#include "quor/port/msg_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Quor::Port::CMsgBuffer;

namespace {

TEST(MsgBuffer, AThreeBitWriteThenAByteStraddlesTheByteBoundary) {
  uint8_t data[2] = {0, 0};
  CMsgBuffer buffer(data, 16);
  buffer.WriteBits(5, 3);
  buffer.WriteBits(0xFF, 8);
  // 101 followed by eight ones fills the first byte as 10111111 and leaves 111 at the top of the
  // second.
  EXPECT_EQ(data[0], 0xBF);
  EXPECT_EQ(data[1], 0xE0);
  EXPECT_EQ(buffer.GetBitPos(), 11u);

  buffer.SetBitPos(0);
  EXPECT_EQ(buffer.ReadBits(3), 5);
  EXPECT_EQ(buffer.ReadBits(8), 0xFF);
  EXPECT_TRUE(buffer.good());
}

// Sequential writes clear the bits after the field up to the end of its last byte, so fields have
// to be written in order; WriteBitsAt is the one for changing a field in place.
TEST(MsgBuffer, AWriteClearsTheRestOfTheLastByteTouched) {
  uint8_t data[1] = {0xFF};
  CMsgBuffer buffer(data, 8);
  buffer.WriteBits(0, 1);
  EXPECT_EQ(data[0], 0x00);
}

TEST(MsgBuffer, AWriteKeepsTheBitsBeforeThePosition) {
  uint8_t data[2] = {0xA0, 0xFF};
  CMsgBuffer buffer(data, 16);
  buffer.SetBitPos(3);
  buffer.WriteBits(0x3, 2);  // bits 3..4
  // A0 is 10100000: the leading 101 stays and 11 follows it, giving 10111000. The second byte is
  // not touched.
  EXPECT_EQ(data[0], 0xB8);
  EXPECT_EQ(data[1], 0xFF);
}

TEST(MsgBuffer, WriteBitsAtReplacesOnlyTheFieldAndKeepsThePosition) {
  uint8_t data[3] = {0x12, 0x00, 0x56};
  CMsgBuffer buffer(data, 24);
  buffer.SetBitPos(5);
  buffer.WriteBitsAt(8, 0xAB, 8);
  EXPECT_EQ(data[0], 0x12);
  EXPECT_EQ(data[1], 0xAB);
  EXPECT_EQ(data[2], 0x56);
  EXPECT_EQ(buffer.GetBitPos(), 5u);
}

TEST(MsgBuffer, WriteBitsAtAcrossBytesKeepsTheBitsAroundTheField) {
  uint8_t data[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  CMsgBuffer buffer(data, 32);
  buffer.WriteBitsAt(4, 0x000, 12);  // bits 4..15
  EXPECT_EQ(data[0], 0xF0);
  EXPECT_EQ(data[1], 0x00);
  EXPECT_EQ(data[2], 0xFF);
  // 3 + 21 ends exactly at bit 24, so the three bits before the field and the whole fourth byte
  // must survive.
  buffer.WriteBitsAt(3, 0x1ABCDE, 21);
  EXPECT_EQ(buffer.ReadBitsAt(3, 21), 0x1ABCDEu);
  EXPECT_EQ(buffer.ReadBitsAt(0, 3), 0x7u);
  EXPECT_EQ(buffer.ReadBitsAt(24, 8), 0xFFu);
}

TEST(MsgBuffer, MultiByteValuesAreBigEndian) {
  uint8_t data[6] = {};
  CMsgBuffer buffer(data, 48);
  buffer.WriteU16(0x1234);
  buffer.WriteU32(0x89ABCDEF);
  const std::vector<uint8_t> expected = {0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::vector<uint8_t>(data, data + 6), expected);
  buffer.SetBitPos(0);
  EXPECT_EQ(buffer.ReadU16(), 0x1234);
  EXPECT_EQ(buffer.ReadU32(), 0x89ABCDEFu);
  // Fields may start at any bit: bits 8 to 39 are the bytes 34 89 AB CD.
  EXPECT_EQ(buffer.ReadBitsAt(8, 32), 0x3489ABCDu);
  EXPECT_EQ(buffer.ReadBitsAt(4, 12), 0x234u);
}

TEST(MsgBuffer, ReadBitsAtDoesNotMoveThePosition) {
  uint8_t data[2] = {0x5A, 0xC3};
  CMsgBuffer buffer(data, 16);
  EXPECT_EQ(buffer.ReadBitsAt(4, 8), 0xACu);
  EXPECT_EQ(buffer.GetBitPos(), 0u);
}

// Bounds: an access past the capacity does nothing, reads give 0, and the flag stays set.
struct BoundsCase {
  const char* name;
  // Gets the buffer at bit 16 and must leave it there, because the test checks the position
  // afterwards.
  void (*access)(CMsgBuffer&);
};

class MsgBufferBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(MsgBufferBounds, AnAccessPastTheCapacityChangesNothingAndStaysBad) {
  uint8_t data[4] = {0x11, 0x22, 0x33, 0x44};
  CMsgBuffer buffer(data, 24);  // the fourth byte lies outside
  // One byte is left before the capacity, so an access of more than 8 bits from here fails.
  buffer.SetBitPos(16);
  GetParam().access(buffer);
  EXPECT_FALSE(buffer.good());
  EXPECT_EQ(data[2], 0x33) << "a failed write must leave the last byte alone";
  EXPECT_EQ(data[3], 0x44) << "nothing past the capacity is written";
  EXPECT_EQ(buffer.GetBitPos(), 16u);
  // It stays bad after a later access that fits.
  buffer.SetBitPos(0);
  EXPECT_EQ(buffer.ReadByte(), 0x11);
  EXPECT_FALSE(buffer.good());
}

// ReadBitsAtHugePosition guards against wraparound: 0xFFFFFFF0 + 32 is 16 in 32-bit arithmetic,
// which would look like an end inside the capacity.
const BoundsCase kBoundsCases[] = {
    {"ReadBits9",
     [](CMsgBuffer& b) {
       EXPECT_EQ(b.ReadBits(8), 0x33);
       EXPECT_EQ(b.ReadBits(1), 0);
       // The 8-bit read succeeded and moved on to bit 24, so the position is put back for the
       // test's check.
       b.SetBitPos(16);
     }},
    {"ReadU16", [](CMsgBuffer& b) { EXPECT_EQ(b.ReadU16(), 0); }},
    {"ReadU32", [](CMsgBuffer& b) { EXPECT_EQ(b.ReadU32(), 0u); }},
    {"ReadBitsAt", [](CMsgBuffer& b) { EXPECT_EQ(b.ReadBitsAt(20, 8), 0u); }},
    {"ReadBitsAtHugePosition", [](CMsgBuffer& b) { EXPECT_EQ(b.ReadBitsAt(0xFFFFFFF0u, 32), 0u); }},
    {"WriteBits",
     [](CMsgBuffer& b) {
       // Four bits remain in the last byte, yet the write of 8 must not store even those.
       b.SetBitPos(20);
       b.WriteBits(0xFF, 8);
       b.SetBitPos(16);
     }},
    {"WriteU16", [](CMsgBuffer& b) { b.WriteU16(0xFFFF); }},
    {"WriteU32", [](CMsgBuffer& b) { b.WriteU32(0xFFFFFFFF); }},
    {"WriteBitsAt", [](CMsgBuffer& b) { b.WriteBitsAt(17, 0xFFFF, 16); }},
    {"ReadAfterPositionPastCapacity",
     [](CMsgBuffer& b) {
       // A position past the capacity can be set; the read that follows is what gives 0.
       b.SetBitPos(100);
       EXPECT_EQ(b.ReadByte(), 0);
       b.SetBitPos(16);
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, MsgBufferBounds, ::testing::ValuesIn(kBoundsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MsgBuffer, AnAccessEndingExactlyAtTheCapacityIsFine) {
  uint8_t data[2] = {0xAB, 0xCD};
  CMsgBuffer buffer(data, 16);
  EXPECT_EQ(buffer.ReadU16(), 0xABCD);
  // Reaching the end is no error; only going beyond it is.
  EXPECT_TRUE(buffer.good());
  EXPECT_EQ(buffer.Remaining(), 0u);
}

}  // namespace
