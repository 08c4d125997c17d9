/*
 * Checks that CByteRing hands back byte records whole and in order when it is refilled past its
 * capacity, when a record is refused, and when two threads share it.
 */
#include "platform/midi/layer/byte_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Platform::Midi::Detail::CByteRing;

TEST(ByteRing, RecordsComeOutWholeAndInOrderAcrossTheWrap) {
  CByteRing ring(64);
  std::vector<uint8_t> out;
  // Each round pushes and pops 27 payload bytes, so twenty rounds move 540 through a 64-byte ring
  // and force it to reuse its space many times.
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> a(10, uint8_t(round)), b(17, uint8_t(round + 100));
    ASSERT_TRUE(ring.Push(a.data(), 10));
    ASSERT_TRUE(ring.Push(b.data(), 17));
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out, a);
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out, b);
    EXPECT_TRUE(ring.Empty());
  }
}

TEST(ByteRing, ARecordThatDoesNotFitIsRefusedWhole) {
  CByteRing ring(64);
  std::vector<uint8_t> big(40, 1), small(8, 2), out;
  ASSERT_TRUE(ring.Push(big.data(), 40));
  EXPECT_FALSE(ring.Push(big.data(), 40));
  ASSERT_TRUE(ring.Push(small.data(), 8));
  ASSERT_TRUE(ring.Pop(out));
  EXPECT_EQ(out, big);
  ASSERT_TRUE(ring.Pop(out));
  EXPECT_EQ(out, small);
  EXPECT_FALSE(ring.Pop(out));
}

TEST(ByteRing, OneProducerAndOneConsumerOnTwoThreads) {
  CByteRing ring(256);
  constexpr int kRecords = 20000;
  std::thread producer([&] {
    for (int i = 0; i < kRecords;) {
      uint8_t record[5] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i), uint8_t(i), uint8_t(i)};
      // A full ring refuses the record, so i stays put and the same record is retried; skipping it
      // would break the consumer's count.
      if (ring.Push(record, 1 + i % 5)) ++i;
    }
  });
  std::vector<uint8_t> out;
  int next = 0;
  while (next < kRecords) {
    if (!ring.Pop(out)) continue;
    ASSERT_EQ(out.size(), size_t(1 + next % 5));
    ASSERT_EQ(out[0], uint8_t(next));
    ++next;
  }
  producer.join();
}

}  // namespace
