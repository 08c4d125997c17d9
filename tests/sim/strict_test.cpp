// The instrument is as strict as a real one, so that a mistake of the tool shows: its receive
// buffer, its NOR flash, the old software in every block an update writes, the time an erase
// takes, and the display's rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quor/port/checksum.h"
#include "sim/sim_core.h"
#include "tests/sim/scripted_tool.h"
#include "tests/sim/test_image.h"

namespace {

using SimTest::Frame;
using SimTest::SReply;

// Erase, Begin, Data and End each send one request and hand back the status of its
// acknowledgement, so a test can walk a transfer step by step and state the exact refusal it
// expects.
struct Strict : SimTest::CCoreFixture {
  // Starts the instrument and reboots it into its update mode.
  void StartInUpdateMode(const Sim::CSimConfig& config = Sim::CSimConfig()) {
    Start(config);
    tool->Exchange(tool->Tool().ReqReboot(4));
    // The reboot has to run out on the test's clock first, or the requests that follow would reach
    // an instrument that is still restarting.
    clock.Advance(500000);
  }
  // Asks and expects the reply `msgId` of the image transfer protocol; its status.
  int Status(const Frame& request, int msgId, const std::string& what) {
    SReply reply;
    // An empty problem text means the expected reply came. Otherwise the result is -1, which no
    // test here expects, so a missing or wrong reply cannot pass for a status.
    const std::string problem = tool->Ask(request, what, 2, msgId, reply);
    EXPECT_EQ(problem, "") << what;
    return problem.empty() ? reply.status : -1;
  }
  int Erase(uint32_t block) { return Status(tool->Tool().ReqErase(block), 9, "erase " + std::to_string(block)); }
  int Begin(uint32_t address, uint32_t size) { return Status(tool->Tool().ReqXfrBegin(address, size), 3, "begin"); }
  int Data(const std::vector<uint8_t>& bytes) {
    return Status(tool->Tool().ReqXfrData(bytes.data(), static_cast<uint32_t>(bytes.size())), 5, "data");
  }
  int End(uint16_t checksum) { return Status(tool->Tool().ReqXfrEnd(checksum), 7, "end"); }
  // The address is an offset from the start of the flash, and the pointer shows live content: a
  // value that is needed after a later write or erase has to be copied first.
  const uint8_t* Flash(uint32_t address) const { return core->GetFlash().GetData() + address; }
};

uint16_t Sum(const std::vector<uint8_t>& bytes) {
  return Quor::Port::Sum16(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

TEST_F(Strict, ADataBlockLongerThanTheNinetyNineByteBufferIsRefused) {
  StartInUpdateMode();
  ASSERT_EQ(Erase(2), 0);
  // 300 bytes leave room for each block sent below. At the second refusal 99 bytes are in, and 99
  // + 100 = 199 still fits, so only the block's own length can be the cause.
  ASSERT_EQ(Begin(0x8000, 300), 0);
  const std::vector<uint8_t> full(99, 0x11), tooLong(100, 0x22);
  EXPECT_EQ(Data(tooLong), 5);
  EXPECT_EQ(Flash(0x8000)[0], 0xFF) << "a refused block writes nothing";
  EXPECT_EQ(Data(full), 0);
  EXPECT_EQ(Data(tooLong), 5);
  EXPECT_EQ(Data(full), 0);
  // The first full block fills offsets 0 to 98, so offset 99 is the first byte of the second. Had
  // the refused block between them moved the write position, this byte would still be 0xFF.
  EXPECT_EQ(Flash(0x8000)[99], 0x11) << "the second full block follows the first";
  EXPECT_EQ(core->GetStats().refusals, 2u);
  // Only the two accepted blocks count, 2 * 99 = 198; the transfer of 300 bytes is left
  // unfinished.
  EXPECT_EQ(core->GetStats().flashBytesWritten, 198u);
}

TEST_F(Strict, ProgrammingOnlyClearsBitsSoDataOverFlashNotErasedComesOutWrong) {
  StartInUpdateMode();
  // Block 2 holds the old OS; 0x20000 (block 8) lies beyond it, erased since the factory.
  const std::vector<uint8_t> data = {0x0F, 0xF0, 0xFF, 0x00, 0x5A};
  std::vector<uint8_t> expected(data.size());
  // Programming can turn a 1 into a 0 but not back, so the result is the AND of both: an old 0x3C
  // under the data byte 0x0F gives 0x0C. Data 0xFF keeps the old byte and data 0x00 gives 0x00
  // over anything. This must be worked out before the write, as the old bytes are gone afterwards.
  for (size_t i = 0; i < data.size(); ++i) expected[i] = Flash(0x8000 + 100)[i] & data[i];
  // If the old bytes already had every bit of the data set, the AND would equal the data and the
  // test would prove nothing.
  ASSERT_NE(expected, data) << "the old OS must differ from the data here";

  ASSERT_EQ(Begin(0x8000 + 100, 5), 0);
  EXPECT_EQ(Data(data), 0) << "the flash takes the bytes without a word";
  EXPECT_EQ(std::vector<uint8_t>(Flash(0x8000 + 100), Flash(0x8000 + 105)), expected) << "old AND data";
  // The data was acknowledged with 0 and the checksum sent is right for the bytes sent, so status
  // 7 shows that the instrument sums what the flash holds, not what it received.
  EXPECT_EQ(End(Sum(data)), 7) << "the section's checksum finds the damage";
  EXPECT_GT(core->GetStats().flashBytesWrong, 0u);
  EXPECT_TRUE(Logged("came out wrong: flash not erased]"));
  EXPECT_NE(core->GetSummary().find("came out wrong (written over flash not erased)"), std::string::npos);

  // Erased, the same bytes come out as sent; written a second time they stay as they are.
  ASSERT_EQ(Erase(2), 0);
  // With blocks of 16384 bytes, block 2 runs from 0x8000 to 0xBFFF. The checks take its first
  // byte, its last byte and the first byte of block 3 at 0xC000, to show that the erase covers
  // exactly one block.
  EXPECT_EQ(Flash(0x8000)[0], 0xFF);
  EXPECT_EQ(Flash(0x8000 + 16383)[0], 0xFF);
  EXPECT_NE(Flash(0x8000 + 16384)[0], 0xFF) << "block 3 still holds the old OS";
  // The counter still holds the wrong bytes of the first part, so the passes below are measured
  // against this value and not against 0.
  const uint64_t wrongBefore = core->GetStats().flashBytesWrong;
  // The second pass writes without an erase in between. A byte ANDed with itself is unchanged, so
  // it neither fails the checksum nor counts as wrong.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_EQ(Begin(0x8000 + 100, 5), 0);
    EXPECT_EQ(Data(data), 0);
    EXPECT_EQ(End(Sum(data)), 0) << pass;
  }
  EXPECT_EQ(std::vector<uint8_t>(Flash(0x8000 + 100), Flash(0x8000 + 105)), data);
  EXPECT_EQ(core->GetStats().flashBytesWrong, wrongBefore);
}

TEST_F(Strict, EveryBlockTheSampleImageWritesHoldsOldSoftwareAtStart) {
  Start();
  const Sim::CSimImage image = SimTest::SampleImage();
  const uint32_t unit = core->GetConfig().eraseUnit;
  for (const Sim::CSimImage::SSection& s : image.GetSections()) {
    // The division rounds down, so a section that starts inside a block includes that block. The
    // loop ends at the first block that starts at or after the section's end: with a unit of
    // 0x4000, a section at 0x8000 of 0x4001 bytes covers blocks 2 and 3.
    for (uint32_t block = s.address / unit; block * unit < s.address + s.size; ++block) {
      // Every 64-byte stretch of the block holds a byte that an erase would change.
      for (uint32_t at = block * unit; at < (block + 1) * unit; at += 64) {
        bool old = false;
        for (uint32_t i = at; i < at + 64; ++i) old = old || Flash(i)[0] != 0xFF;
        ASSERT_TRUE(old) << "block " << block << " is erased at " << at;
      }
    }
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Flash(0x4000)), 4), "TDTP");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Flash(0x8000)), 4), "TDOS");
}

TEST_F(Strict, ATransferThatLeavesOutTheEraseOfAnyBlockFails) {
  const Sim::CSimImage image = SimTest::SampleImage();
  struct SRow {
    uint32_t block;
    const char* outcome;
  };
  // Block 1 is the TP's, blocks 2 to 7 the OS's; the OS section is sent first.
  const SRow rows[] = {
      {1, "CAckXfrEnd status 7 for the section at 0x4000"}, {2, "CAckXfrEnd status 7 for the section at 0x8000"},
      {3, "CAckXfrEnd status 7 for the section at 0x8000"}, {4, "CAckXfrEnd status 7 for the section at 0x8000"},
      {5, "CAckXfrEnd status 7 for the section at 0x8000"}, {6, "CAckXfrEnd status 7 for the section at 0x8000"},
      {7, "CAckXfrEnd status 7 for the section at 0x8000"},
  };
  // Start must give fresh flash for each row. Blocks erased in an earlier run would otherwise no
  // longer hold old software, and leaving out their erase could go unnoticed.
  for (const SRow& row : rows) {
    Start();
    tool->skipEraseBlock = row.block;
    EXPECT_EQ(tool->RunUpdate(image).outcome, row.outcome) << "block " << row.block;
    EXPECT_GT(core->GetStats().flashBytesWrong, 0u) << "block " << row.block;
  }
  // No skipEraseBlock is set here although the last row left it at 7, so this run also relies on
  // Start clearing it, as well as the count of wrong bytes.
  Start();
  EXPECT_EQ(tool->RunUpdate(image).outcome, "ok") << "with every block erased";
  EXPECT_EQ(core->GetStats().flashBytesWrong, 0u);
}

TEST_F(Strict, AnEraseIsAcknowledgedOnlyAfterItsTime) {
  struct SRow {
    uint32_t eraseTimeMs;  // 0: the default
    int64_t expectedUs;
  };
  for (const SRow row : {SRow{0, 250000}, SRow{40, 40000}, SRow{1, 1000}}) {
    Sim::CSimConfig config;
    if (row.eraseTimeMs != 0) config.eraseTimeMs = row.eraseTimeMs;
    StartInUpdateMode(config);
    const int64_t sent = clock.NowUs();
    ASSERT_EQ(Erase(3), 0);
    // The clock is the test's own, so the time can be compared exactly: a configured 40 ms must
    // give 40000 us, and the default comes to 250000 us.
    EXPECT_EQ(clock.NowUs() - sent, row.expectedUs) << row.eraseTimeMs;
    EXPECT_TRUE(Logged("-> CAckErase status 0 after " + std::to_string(row.expectedUs / 1000) + " ms"));
  }

  // A request that arrives while it erases is answered once the erase is done; a refused erase
  // takes no time.
  Sim::CSimConfig config;
  config.faults.push_back({Sim::EFaultAction::kNak, Sim::ERequestKind::kErase, 2, 1});
  StartInUpdateMode(config);
  std::vector<std::pair<Frame, int64_t>> replies;
  // The frames are fed directly and caught with their due times. Asking through the tool would
  // move the clock on to the first reply before the next request could be sent.
  core->SetReplySink([&](const uint8_t* f, size_t n, int64_t due) { replies.emplace_back(Frame(f, f + n), due); });
  const int64_t t0 = clock.NowUs();
  const Frame erase = tool->Tool().ReqErase(2), query = tool->Tool().QryVersion();
  core->Feed(erase.data(), erase.size());
  clock.Advance(1000);
  core->Feed(query.data(), query.size());
  core->Feed(erase.data(), erase.size());
  // The clock stands at t0 + 1000 here, yet all three replies are in: the sink gets a reply when
  // the request is handled, and the due time says when it counts as sent.
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].second, t0 + 250000);
  EXPECT_EQ(replies[1].second, t0 + 250000) << "the version query waits for the erase";
  // An accepted second erase would have been due a further 250000 us later, at t0 + 500000.
  EXPECT_EQ(replies[2].second, t0 + 250000) << "the refused erase adds nothing";
}

// A display text frame with any announced length: the message classes cannot send more than
// 33 characters.
Frame TextFrame(const std::string& text) {
  // An empty text from the message class supplies a valid header. Its last two bytes, the check
  // byte and the closing 0xF7, are cut off, which leaves the length byte at the end to be
  // overwritten before the characters follow. Length and characters must stay below 0x80, as MIDI
  // data bytes have seven bits.
  Frame f = SimTest::CToolSide().UiReqText(0, "");
  f.resize(f.size() - 2);  // the header, element, param1, param2 and a length of 0
  f.back() = static_cast<uint8_t>(text.size());
  for (char c : text) f.push_back(static_cast<uint8_t>(c));
  // The check covers everything from the first byte to the last character, so it is computed
  // before the closing 0xF7 is added.
  f.push_back(Quor::Port::FrameCheck(f.data(), static_cast<uint32_t>(f.size())));
  f.push_back(0xF7);
  return f;
}

TEST_F(Strict, DisplayRequestsOutsideATakeOverOrBeyondItsLimitsAreProtocolViolations) {
  enum EStep { kText, kLongText, kProgress, kBegin, kEnd, kRestart };
  struct SRow {
    const char* what;
    std::vector<EStep> steps;
    uint64_t violations;
    const char* logged;  // on the offending line
  };
  const std::string text33(33, 'x'), text34(34, 'x');
  // Apart from the first, each row holds a single offending step, so its count is 1. The first row
  // also shows that a text of exactly 33 characters is still allowed.
  const std::vector<SRow> rows = {
      {"a take-over as the tool does it", {kBegin, kText, kProgress, kEnd}, 0, ""},
      {"a text before the begin request",
       {kText, kBegin, kEnd},
       1,
       "[protocol violation: the display was not taken over]"},
      {"a progress value before the begin request",
       {kProgress},
       1,
       "[protocol violation: the display was not taken over]"},
      {"a text after the end request", {kBegin, kEnd, kText}, 1, "[protocol violation: the display was handed back]"},
      {"a progress value after the end request",
       {kBegin, kEnd, kProgress},
       1,
       "[protocol violation: the display was handed back]"},
      {"a text after a restart", {kBegin, kRestart, kText}, 1, "[protocol violation: the display was not taken over]"},
      {"a text of 34 characters",
       {kBegin, kLongText, kEnd},
       1,
       "[protocol violation: a text of 34 characters, longer than 33]"},
  };
  for (const SRow& row : rows) {
    StartInUpdateMode();
    SimTest::CToolSide& t = tool->Tool();
    SReply reply;
    for (EStep step : row.steps) {
      switch (step) {
        // Text and progress requests go out without a check of the answer, as an offending one
        // shows only in the counter and the log. Begin and end must be acknowledged, or the steps
        // after them would test another state.
        case kText: tool->Exchange(TextFrame(text33)); break;
        case kLongText: tool->Exchange(TextFrame(text34)); break;
        case kProgress: tool->Exchange(t.UiReqProgress(0, 1, 50)); break;
        case kBegin: ASSERT_EQ(tool->Ask(t.UiReqBegin(), "begin", 6, 1, reply), "") << row.what; break;
        case kEnd: ASSERT_EQ(tool->Ask(t.UiReqEnd(), "end", 6, 3, reply), "") << row.what; break;
        case kRestart:
          // A restart ends the take-over without an end request, so a later text is logged as
          // \"not taken over\" and not as \"handed back\".
          tool->Exchange(t.ReqReboot(4));
          clock.Advance(500000);
          break;
      }
    }
    EXPECT_EQ(core->GetStats().protocolViolations, row.violations) << row.what;
    EXPECT_TRUE(Logged(row.logged)) << row.what;
    EXPECT_NE(core->GetSummary().find("protocol violations: " + std::to_string(row.violations) + "\n"),
              std::string::npos)
        << row.what;
  }
}

TEST_F(Strict, ProgressAbove100AndUnknownElementsAreProtocolViolations) {
  StartInUpdateMode();
  SimTest::CToolSide& t = tool->Tool();
  SReply reply;
  // Without the take-over, the requests below would count as violations for that reason alone.
  ASSERT_EQ(tool->Ask(t.UiReqBegin(), "begin", 6, 1, reply), "");
  tool->Exchange(t.UiReqProgress(0, 1, 100));
  EXPECT_EQ(core->GetStats().protocolViolations, 0u);
  tool->Exchange(t.UiReqProgress(0, 1, 101));
  EXPECT_EQ(core->GetStats().protocolViolations, 1u);
  EXPECT_TRUE(Logged("value 101 [protocol violation: a value above 100]"));
  // The text is well within 33 characters, so the element number is the only rule it breaks. The
  // counter adds up over the test: 0, then 1, then 2.
  tool->Exchange(t.UiReqText(3, "Erasing..."));
  EXPECT_EQ(core->GetStats().protocolViolations, 2u);
  EXPECT_TRUE(Logged("[protocol violation: no element 3]"));
}

TEST_F(Strict, AWholeUpdateAsTheToolWalksItBreaksNoRule) {
  Start();
  // The outcome alone is not enough: display violations are only counted and logged, so the
  // counters have to be checked as well.
  ASSERT_EQ(tool->RunUpdate(SimTest::SampleImage()).outcome, "ok");
  EXPECT_EQ(core->GetStats().protocolViolations, 0u);
  EXPECT_EQ(core->GetStats().flashBytesWrong, 0u);
  EXPECT_EQ(core->GetStats().refusals, 0u);
}

}  // namespace
