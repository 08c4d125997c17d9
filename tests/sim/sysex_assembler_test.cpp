// Gathering System Exclusive frames out of received bytes.

#include <gtest/gtest.h>

#include <vector>

#include "sim/sysex_assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct SCase {
  const char* name;
  std::vector<Bytes> pieces;
  std::vector<Bytes> frames;
  // Counts the bytes that ended up in no frame, without the real-time bytes, which are skipped
  // uncounted.
  uint64_t dropped;
};

TEST(SysExAssembler, FramesComeOutWholeWhateverThePieces) {
  const Bytes q = {0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x00, 0x5F, 0xF7};
  // An abandoned frame counts with all its bytes so far: F0 7D 7F, then the status byte 90 and the
  // stray 3C make 5. When a new F0 cuts a frame short, only the 3 bytes before it are dropped,
  // because that F0 opens the next frame.
  const std::vector<SCase> cases = {
      {"a whole frame", {q}, {q}, 0},
      {"a frame in three pieces", {{0xF0, 0x7D}, {0x7F, 0x7F, 0x07, 0x00}, {0x00, 0x5F, 0xF7}}, {q}, 0},
      {"one byte at a time", {{0xF0}, {0x7D}, {0x7F}, {0x7F}, {0x07}, {0x00}, {0x00}, {0x5F}, {0xF7}}, {q}, 0},
      {"two frames in one piece",
       {{0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x00, 0x5F, 0xF7, 0xF0, 0x7D, 0x7F, 0x7F, 0x07, 0x00, 0x00, 0x5F, 0xF7}},
       {q, q},
       0},
      {"garbage before and between frames is dropped", {{0x90, 0x3C, 0x40}, q, {0x01, 0x02}, q}, {q, q}, 5},
      {"real-time bytes inside a frame are skipped",
       {{0xF0, 0x7D, 0xF8, 0x7F, 0x7F, 0x07, 0xFE, 0x00, 0x00, 0x5F, 0xF7}},
       {q},
       0},
      {"a status byte abandons the frame", {{0xF0, 0x7D, 0x7F, 0x90, 0x3C}, q}, {q}, 5},
      {"a new F0 abandons the unfinished frame", {{0xF0, 0x7D, 0x7F}, q}, {q}, 3},
      {"an F7 without a frame is dropped", {{0xF7}, q}, {q}, 1},
  };
  for (const SCase& c : cases) {
    std::vector<Bytes> frames;
    Sim::CSysExAssembler assembler([&](const uint8_t* f, size_t n) { frames.emplace_back(f, f + n); });
    // One assembler takes all pieces of a case, so an unfinished frame has to survive from one
    // Feed to the next.
    for (const Bytes& piece : c.pieces) assembler.Feed(piece.data(), piece.size());
    EXPECT_EQ(frames, c.frames) << c.name;
    EXPECT_EQ(assembler.GetDroppedBytes(), c.dropped) << c.name;
  }
}

TEST(SysExAssembler, AFrameLongerThanTheLimitIsDroppedUpToItsEnd) {
  std::vector<Bytes> frames;
  Sim::CSysExAssembler assembler([&](const uint8_t* f, size_t n) { frames.emplace_back(f, f + n); });
  // The filler is plain data, so nothing but the length can end this frame early.
  Bytes huge(Sim::CSysExAssembler::kMaxFrame + 10, 0x11);
  huge.front() = 0xF0;
  huge.back() = 0xF7;
  const Bytes small = {0xF0, 0x01, 0xF7};
  assembler.Feed(huge.data(), huge.size());
  assembler.Feed(small.data(), small.size());
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], small);
  // The whole frame counts as dropped, its F0 and closing F7 included, and the small frame right
  // after it is found again.
  EXPECT_EQ(assembler.GetDroppedBytes(), huge.size());
}

}  // namespace
