/*
 * Feeds pieces of bytes to a CMidiParser and compares the calls it makes on its sink with the
 * expected ones. The table cases share CRecorder, which turns calls into one string, so a single
 * comparison covers kind, bytes and order. Each case starts with a new parser, and state carries
 * over only between the pieces of that case. Two further tests bring sinks of their own for what
 * the log leaves out: the flag that more follows, and a reset made from inside a callback.
 */
#include "platform/midi/layer/midi_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/midi/midi_test_support.h"

namespace {

using Platform::Midi::Detail::CMidiParser;

// Writes every sink call as text, so a case reads as bytes in, calls out.
class CRecorder : public CMidiParser::ISink {
public:
  std::string log;

  // The last argument is left out of the log, so the table says nothing about it. All three bytes
  // are written even when the message is shorter, so a clock byte reads "short F8 00 00".
  void OnShortMessage(uint8_t status, uint8_t data1, uint8_t data2, bool) override {
    Add("short", {status, data1, data2});
  }
  void OnInvalidShort(uint8_t status, uint8_t data1, uint8_t data2) override { Add("invalid", {status, data1, data2}); }
  void OnSysExBegin() override { Add("begin", {}); }
  // Each call becomes an entry of its own, so the log also pins how the parser groups bytes: F0
  // and F7 come alone, the data bytes between them in one run per piece.
  void OnSysExBytes(const uint8_t* bytes, size_t length) override {
    Add("sysex", std::vector<uint8_t>(bytes, bytes + length));
  }
  void OnSysExEnd(bool complete) override { Add(complete ? "end" : "cut", {}); }

private:
  void Add(const char* what, const std::vector<uint8_t>& bytes) {
    if (!log.empty()) log += " | ";
    log += what;
    // Holds a space, two hex digits and the terminating zero, which is the most one byte needs.
    char hex[4];
    for (uint8_t b : bytes) {
      std::snprintf(hex, sizeof hex, " %02X", b);
      log += hex;
    }
  }
};

struct CParseCase {
  const char* behaviour;
  // Each inner vector goes to Feed in a call of its own, so splitting a message here tests what
  // the parser remembers between calls.
  std::vector<std::vector<uint8_t>> pieces;
  const char* calls;
};

// GoogleTest finds this by argument-dependent lookup and prints the case as its behaviour, not as
// the raw bytes of the struct.
void PrintTo(const CParseCase& c, std::ostream* os) { *os << TestSupport::CaseName(c.behaviour); }

const CParseCase kParseCases[] = {
    {"note-on is one short message", {{0x90, 0x3C, 0x64}}, "short 90 3C 64"},
    {"running status reuses the last channel status",
     {{0x90, 0x3C, 0x64, 0x3E, 0x00}},
     "short 90 3C 64 | short 90 3E 00"},
    {"program change has one data byte", {{0xC1, 0x05}}, "short C1 05 00"},
    {"a one-byte message leaves the data bytes zero", {{0xF8}}, "short F8 00 00"},
    {"tune request has no data bytes", {{0xF6}}, "short F6 00 00"},
    {"sysex arrives as its bytes between begin and end",
     {{0xF0, 0x7D, 0x01, 0xF7}},
     "begin | sysex F0 | sysex 7D 01 | sysex F7 | end"},
    {"sysex split over pieces is joined by state",
     {{0xF0, 0x7D}, {0x01, 0xF7}},
     "begin | sysex F0 | sysex 7D | sysex 01 | sysex F7 | end"},
    {"real time inside sysex goes out and the sysex goes on",
     {{0xF0, 0x01, 0xF8, 0x02, 0xF7}},
     "begin | sysex F0 | sysex 01 | short F8 00 00 | sysex 02 | sysex F7 | end"},
    {"status bytes truncate ongoing sysex",
     {{0xF0, 0x01, 0x90, 0x3C, 0x64}},
     "begin | sysex F0 | sysex 01 | cut | short 90 3C 64"},
    {"a new sysex cuts the one in progress",
     {{0xF0, 0x01, 0xF0, 0x02, 0xF7}},
     "begin | sysex F0 | sysex 01 | cut | begin | sysex F0 | sysex 02 | sysex F7 | end"},
    {"data bytes without status are invalid", {{0x3C}}, "invalid 3C 00 00"},
    {"sysex ends running status",
     {{0x90, 0x3C, 0x64, 0xF0, 0xF7, 0x3E}},
     "short 90 3C 64 | begin | sysex F0 | sysex F7 | end | invalid 3E 00 00"},
    {"an unfinished short message is dropped as invalid",
     {{0x90, 0x3C, 0x80, 0x3C, 0x00}},
     "invalid 90 3C 00 | short 80 3C 00"},
    {"a stray end of sysex is invalid", {{0xF7}}, "invalid F7 00 00"},
    {"undefined system common is invalid", {{0xF4, 0xF5}}, "invalid F4 00 00 | invalid F5 00 00"},
    {"a short message split over pieces is joined", {{0x90}, {0x3C}, {0x64}}, "short 90 3C 64"},
};

class ParserTable : public testing::TestWithParam<CParseCase> {};

TEST_P(ParserTable, SplitsTheStream) {
  const CParseCase& c = GetParam();
  CMidiParser parser;
  CRecorder recorder;
  for (const auto& piece : c.pieces) parser.Feed(piece.data(), piece.size(), recorder);
  EXPECT_EQ(recorder.log, c.calls) << c.behaviour;
}

INSTANTIATE_TEST_SUITE_P(Stream, ParserTable, testing::ValuesIn(kParseCases));

TEST(MidiParser, ShortMessageSaysWhetherMoreFollowsInThePiece) {
  struct CMore : CMidiParser::ISink {
    std::vector<bool> more;
    void OnShortMessage(uint8_t, uint8_t, uint8_t, bool m) override { more.push_back(m); }
    void OnInvalidShort(uint8_t, uint8_t, uint8_t) override {}
    void OnSysExBegin() override {}
    void OnSysExBytes(const uint8_t*, size_t) override {}
    void OnSysExEnd(bool) override {}
  } sink;
  const uint8_t bytes[] = {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00};
  CMidiParser parser;
  parser.Feed(bytes, sizeof bytes, sink);
  // After 64 three bytes of the piece are still to come, so the first flag is true; the second
  // message uses up the piece, so its flag is false.
  EXPECT_EQ(sink.more, (std::vector<bool>{true, false}));
}

TEST(MidiParser, ResetInsideACallbackEndsTheFeed) {
  struct CResetting : CMidiParser::ISink {
    CMidiParser* parser = nullptr;
    int shorts = 0;
    void OnShortMessage(uint8_t, uint8_t, uint8_t, bool) override {
      ++shorts;
      // Runs while Feed is still working through the piece. The two F8 bytes left must then be
      // dropped, which keeps the count at 1.
      parser->Reset();
    }
    void OnInvalidShort(uint8_t, uint8_t, uint8_t) override {}
    void OnSysExBegin() override {}
    void OnSysExBytes(const uint8_t*, size_t) override {}
    void OnSysExEnd(bool) override {}
  } sink;
  CMidiParser parser;
  // Must be set before Feed, because the callback goes through this pointer.
  sink.parser = &parser;
  const uint8_t bytes[] = {0xF8, 0xF8, 0xF8};
  parser.Feed(bytes, sizeof bytes, sink);
  EXPECT_EQ(sink.shorts, 1);
}

}  // namespace
