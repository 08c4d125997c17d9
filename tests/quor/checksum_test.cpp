/*
 * Pins the checksums to known values: Crc16 and Sum16 take a start value and return it unchanged
 * for empty input, and FrameCheck reduces a CRC started at 0xFFFF to the seven bits that fit a
 * SysEx data byte.
 */
#include "quor/port/checksum.h"

#include <gtest/gtest.h>

#include "tests/quor/quor_test_support.h"

using namespace Quor::Port;
using QuorTest::Bytes;
using QuorTest::Hex;

namespace {

TEST(Checksum, Crc16CheckValues) {
  const char* digits = "123456789";
  const auto* data = reinterpret_cast<const uint8_t*>(digits);
  EXPECT_EQ(Crc16(data, 9, 0xFFFF), 0x29B1);
  EXPECT_EQ(Crc16(data, 9, 0x0000), 0x31C3);
  EXPECT_EQ(Crc16(data, 0, 0x1234), 0x1234);
}

TEST(Checksum, TheVersionQueryHeaderHasTheCrcOfTheExample) {
  const Bytes header = Hex("F0 7D 7F 7F 07 00 00");
  EXPECT_EQ(Crc16(header.data(), 7, 0xFFFF), 0xBEFD);
  // 0xBEFD shifted right by 9 is 0x5F.
  EXPECT_EQ(FrameCheck(header.data(), 7), 0x5F) << "bits 15 to 9 of the CRC";
}

TEST(Checksum, Sum16AddsBytesModulo65536) {
  const uint8_t two = 0x02;
  EXPECT_EQ(Sum16(&two, 1, 0xFFFF), 0x0001);
  const Bytes bytes(300, 0xFF);
  EXPECT_EQ(Sum16(bytes.data(), 300, 0), (300 * 0xFF) & 0xFFFF);
  EXPECT_EQ(Sum16(nullptr, 0, 0x4321), 0x4321);
}

}  // namespace
