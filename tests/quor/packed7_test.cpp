/*
 * Checks the packed form, which carries 8-bit data in bytes whose top bit stays clear by cutting
 * the bits into groups of seven and filling the last group with zeros. Values and byte strings are
 * written to a CMsgBuffer, compared with the expected wire bytes and read back from a second
 * buffer. Reads of packed strings return a pointer into one shared scratch area, while plain reads
 * point into the message itself. Data that does not fit is refused as a whole, with the buffer
 * marked bad and its position unchanged.
 */
#include "quor/port/packed7.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using QuorTest::Bytes;
using QuorTest::Hex;

namespace {

// ---- the worked examples, both directions ----

struct WordCase {
  const char* name;
  bool wide;  // packed32, else packed16
  uint32_t value;
  // The expected bytes in hex: three for a packed16, five for a packed32.
  const char* wire;
};

class PackedWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(PackedWord, EncodesToTheWireBytesAndBack) {
  const WordCase& c = GetParam();
  const Bytes wire = Hex(c.wire);
  Bytes array(8, 0xFF);  // dirty: every payload bit must be written
  CMsgBuffer out(array.data(), 64);
  c.wide ? WritePacked32(out, c.value) : WritePacked16(out, static_cast<uint16_t>(c.value));
  ASSERT_TRUE(out.good());
  // The position counts whole wire bytes, unused top bits included, so it moves by 24 or 40 bits
  // and not by 21 or 35.
  ASSERT_EQ(out.GetBitPos(), wire.size() * 8);
  EXPECT_EQ(Bytes(array.begin(), array.begin() + static_cast<long>(wire.size())), wire);
  for (size_t i = 0; i < wire.size(); ++i) EXPECT_LT(array[i], 0x80) << "byte " << i;

  Bytes exact(wire);
  // The capacity is exactly the wire size, so reading even one bit too many would turn the buffer
  // bad.
  CMsgBuffer in(exact.data(), static_cast<uint32_t>(exact.size() * 8));
  EXPECT_EQ(c.wide ? ReadPacked32(in) : ReadPacked16(in), c.value);
  EXPECT_EQ(in.GetBitPos(), wire.size() * 8);
  EXPECT_TRUE(in.good());
}

// 0xABCD and five zero bits split into 1010101 1110011 0100000, which is 55 73 20. A packed32 has
// three fill bits, so 1 ends up as 08.
INSTANTIATE_TEST_SUITE_P(Examples, PackedWord,
                         ::testing::Values(WordCase{"p16_1234", false, 0x1234, "09 0D 00"},
                                           WordCase{"p16_ABCD", false, 0xABCD, "55 73 20"},
                                           WordCase{"p16_FFFF", false, 0xFFFF, "7F 7F 60"},
                                           WordCase{"p16_0000", false, 0x0000, "00 00 00"},
                                           WordCase{"p32_12345678", true, 0x12345678, "09 0D 0A 67 40"},
                                           WordCase{"p32_1", true, 1, "00 00 00 00 08"},
                                           WordCase{"p32_FFFFFFFF", true, 0xFFFFFFFF, "7F 7F 7F 7F 78"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StringCase {
  const char* name;
  const char* bytes;
  const char* wire;
};

class PackedString : public ::testing::TestWithParam<StringCase> {};

TEST_P(PackedString, EncodesToTheWireBytesAndBack) {
  const Bytes bytes = Hex(GetParam().bytes);
  const Bytes wire = Hex(GetParam().wire);
  ASSERT_EQ(PackedSize(static_cast<uint32_t>(bytes.size())), wire.size());
  Bytes array(16, 0);
  CMsgBuffer out(array.data(), 128);
  WritePackedBytes(out, bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  ASSERT_TRUE(out.good());
  ASSERT_EQ(out.GetBitPos(), wire.size() * 8);
  EXPECT_EQ(Bytes(array.begin(), array.begin() + static_cast<long>(wire.size())), wire);

  Bytes exact(wire);
  CMsgBuffer in(exact.data(), static_cast<uint32_t>(exact.size() * 8));
  // The wire bytes do not say how long the string is, so the reader has to be given the unpacked
  // length.
  const uint8_t* got = ReadPackedBytes(in, static_cast<uint32_t>(bytes.size()), true);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(Bytes(got, got + bytes.size()), bytes);
  EXPECT_EQ(in.GetBitPos(), wire.size() * 8);
}

// FF shows the fill: seven ones, then the eighth at the top of the next byte, 7F 40. Seven bytes
// are 56 bits and fill eight groups with nothing left over.
INSTANTIATE_TEST_SUITE_P(Examples, PackedString,
                         ::testing::Values(StringCase{"FF", "FF", "7F 40"}, StringCase{"1234", "12 34", "09 0D 00"},
                                           StringCase{"ABC", "41 42 43", "20 50 48 30"},
                                           StringCase{"SevenBytesNoFill", "01 02 03 04 05 06 07",
                                                      "00 40 40 30 20 14 0C 07"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Up to 40 bytes takes in each remainder modulo 7 several times over, so every possible amount of
// fill occurs.
TEST(PackedBytes, EveryLengthUpToFortyRoundTripsWithOnlySevenBitBytes) {
  for (uint32_t n = 0; n <= 40; ++n) {
    Bytes source(n);
    for (uint32_t i = 0; i < n; ++i) source[i] = static_cast<uint8_t>(0xF3 ^ (i * 37));
    // Starts as 0xFF so that a top bit the writer fails to clear is noticed below.
    Bytes array(64, 0xFF);
    CMsgBuffer out(array.data(), 64 * 8);
    WritePackedBytes(out, source.data(), n, true);
    ASSERT_EQ(out.GetBitPos(), PackedSize(n) * 8) << n;
    for (uint32_t i = 0; i < PackedSize(n); ++i) ASSERT_LT(array[i], 0x80) << n;
    Bytes wire(array.begin(), array.begin() + PackedSize(n));
    CMsgBuffer in(wire.data(), static_cast<uint32_t>(wire.size() * 8));
    const uint8_t* got = ReadPackedBytes(in, n, true);
    // Holds for n = 0 too: an empty string is no failure, and null is kept for refused reads.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(Bytes(got, got + n), source) << n;
  }
}

TEST(PackedBytes, ZeroBytesWriteNothingAndLeaveThePosition) {
  uint8_t array[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  CMsgBuffer out(array, 32);
  out.SetBitPos(8);
  // With a length of 0 the source may be null, and the byte at the position is not cleared either.
  WritePackedBytes(out, nullptr, 0, true);
  EXPECT_EQ(out.GetBitPos(), 8u);
  EXPECT_EQ(array[1], 0xAA);
  EXPECT_TRUE(out.good());
}

TEST(PackedBytes, PlainFormIsTheBytesUnchangedAndReadsInPlace) {
  const Bytes bytes = {0x80, 0xFF, 0x01};
  Bytes array(3, 0);
  CMsgBuffer out(array.data(), 24);
  WritePackedBytes(out, bytes.data(), 3, false);
  EXPECT_EQ(array, bytes);
  CMsgBuffer in(array.data(), 24);
  // The plain form returns the address inside the message, so the pointer lasts only as long as
  // the message's own bytes.
  EXPECT_EQ(ReadPackedBytes(in, 3, false), array.data());
  EXPECT_EQ(in.GetBitPos(), 24u);
}

TEST(PackedBytes, PackedReadsShareOneScratchAreaThatTheNextCallOverwrites) {
  Bytes first = Hex("20 50 48 30");  // 41 42 43
  Bytes second = Hex("09 0D 00");    // 12 34
  CMsgBuffer a(first.data(), 32);
  CMsgBuffer b(second.data(), 24);
  const uint8_t* p1 = ReadPackedBytes(a, 3, true);
  EXPECT_EQ(p1[0], 0x41);
  const uint8_t* p2 = ReadPackedBytes(b, 2, true);
  // Both reads return the same address, so a caller must copy the first result if it is still
  // needed after another packed read.
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(p1[0], 0x12);
}

struct BadStringCase {
  const char* name;
  uint32_t arrived;  // bytes in the buffer
  uint32_t length;   // bytes claimed
  bool packed;
};

class PackedBytesBad : public ::testing::TestWithParam<BadStringCase> {};

TEST_P(PackedBytesBad, AStringLongerThanTheAreaOrTheBytesThatArrivedIsRefused) {
  const BadStringCase& c = GetParam();
  Bytes wire(c.arrived, 0x11);
  CMsgBuffer in(wire.data(), c.arrived * 8);
  // Null is the sign of refusal; the checks after it make sure that the buffer is marked bad and
  // nothing was consumed.
  EXPECT_EQ(ReadPackedBytes(in, c.length, c.packed), nullptr);
  EXPECT_FALSE(in.good());
  EXPECT_EQ(in.GetBitPos(), 0u);
}

// Eight packed bytes need 10 on the wire, so 8 arriving are too few. In the two area cases 2000
// bytes have arrived, more than either form needs, so only the size of the area can refuse them.
// The bit count of the huge length does not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, PackedBytesBad,
                         ::testing::Values(BadStringCase{"PackedLongerThanArrived", 8, 8, true},
                                           BadStringCase{"PlainLongerThanArrived", 8, 9, false},
                                           BadStringCase{"PackedLongerThanArea", 2000, 1025, true},
                                           BadStringCase{"PlainLongerThanArea", 2000, 1025, false},
                                           BadStringCase{"HugeLength", 16, 0xFFFFFFFFu, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackedBytes, AStringOfExactlyTheAreaSizeIsRead) {
  // All payload bits are ones, so each unpacked byte must be FF, up to the last one in the area.
  Bytes wire(PackedSize(kUnpackScratchSize), 0x7F);
  CMsgBuffer in(wire.data(), static_cast<uint32_t>(wire.size() * 8));
  const uint8_t* got = ReadPackedBytes(in, kUnpackScratchSize, true);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got[0], 0xFF);
  EXPECT_EQ(got[kUnpackScratchSize - 1], 0xFF);
}

TEST(PackedWord, AFieldThatDoesNotFitIsNotWrittenAtAll) {
  uint8_t array[4] = {0x55, 0x55, 0x55, 0x55};
  CMsgBuffer out(array, 32);
  // Five bytes are needed and four are there. The whole field is checked first, so not even the
  // first byte changes.
  WritePacked32(out, 0);
  EXPECT_FALSE(out.good());
  EXPECT_EQ(array[0], 0x55);
  EXPECT_EQ(out.GetBitPos(), 0u);
  CMsgBuffer in(array, 16);
  EXPECT_EQ(ReadPacked16(in), 0);
  EXPECT_FALSE(in.good());
}

TEST(Packed7View, WritesKeepOtherPayloadBitsAndClearBit7) {
  uint8_t array[2] = {0xFF, 0x80};
  CMsgBuffer buffer(array, 16);
  CPacked7View view(buffer);
  view.WriteBit(false);  // bit 0: mask 0x40 of byte 0
  // Only mask 0x40 and the top bit are cleared. The six later payload bits stay, unlike with
  // CMsgBuffer's WriteBits, which clears the rest of the byte.
  EXPECT_EQ(array[0], 0x3F);
  view.WriteBits(0, 6);
  view.WriteBit(true);  // bit 7: mask 0x40 of byte 1
  EXPECT_EQ(array[1], 0x40);
  // Eight payload bits are written, but the count is 1: the second byte, holding a single bit so
  // far, is not included.
  EXPECT_EQ(view.GetByteCount(), 1u);
}

}  // namespace
