// The image transfer client: its requests, blocks, checksums and gauge values on a whole run,
// the instrument's display alongside, and every failure ending in its text, state 2 and one
// ITProtocolFinished(false).

#include <functional>
#include <ostream>
#include <numeric>
#include <string>
#include <vector>

#include "tests/transfer/transfer_fixture.h"

namespace {

namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;
using State = CITProtocol::State;
using Fault = Sim::EFaultAction;
using Kind = Sim::ERequestKind;

// Cuts one section out of the image for comparison with flash. The range must lie within the
// image, as nothing is checked here.
std::vector<uint8_t> SectionBytes(const std::vector<uint8_t>& image, uint32_t offset, uint32_t size) {
  return std::vector<uint8_t>(image.begin() + offset, image.begin() + offset + size);
}

// The expected values agree with 14 bytes around the data and 8 bytes on the wire for every 7 of
// data, rounded up. For a 128-byte buffer, 99 data bytes take 114 and make exactly 128, while 100
// would take 115 and make 129. A buffer of 14 leaves no room for data, and the result is 0 instead
// of a wrapped unsigned value.
TEST(TransferBlockSize, LargestBlockWhoseDataRequestFitsTheBuffer) {
  CFakePort port;
  EXPECT_EQ(CITProtocol::ComputeBlockSize(port, 128), 99u);
  EXPECT_EQ(CITProtocol::ComputeBlockSize(port, 1024), 883u);
  EXPECT_EQ(CITProtocol::ComputeBlockSize(port, 16), 1u);
  EXPECT_EQ(CITProtocol::ComputeBlockSize(port, 14), 0u);
  EXPECT_EQ(CITProtocol::ComputeBlockSize(port, 0), 0u);
}

// The count runs from the block of the first byte to the block of the last one, so it can exceed
// size divided by unit. For 0x8100 and 16384 bytes the last byte is 0xC0FF: blocks 2 and 3, thus
// 2. The row at the top of the address space has an end that wraps to 0 in 32 bits and must still
// give 1, and a size of 0 must give 0.
TEST(TransferEraseBlocks, EveryBlockTheSectionTouchesIsErased) {
  struct Row {
    uint32_t address, size, unit, blocks;
  };
  const Row rows[] = {
      {0x8000, 94456, 16384, 6},       // the carried OS: blocks 2 to 7
      {0x4000, 14960, 16384, 1},       // the carried TP: block 1
      {0x8000, 16384, 16384, 1},       // exactly one block
      {0x8000, 16385, 16384, 2},       // one byte into the next
      {0x8100, 16384, 16384, 2},       // off a boundary: its tail lies in the next block
      {0x8100, 100, 16384, 1},         // inside one block
      {0xFFFFFF00, 0x100, 0x1000, 1},  // ends at the top of the address space
      {0x8000, 0, 16384, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(CITProtocol::EraseBlockCount(r.address, r.size, r.unit), r.blocks)
        << std::hex << r.address << " + " << std::dec << r.size << " in units of " << r.unit;
  }
}

TEST(TransferPercentages, AreTruncatedAsTheWorkedValuesSay) {
  // (29 / 50) x 100 is just below 58 in double arithmetic.
  EXPECT_EQ(CITProtocol::ErasePercent(29, 50), 57);
  // Erasing covers 0 to 30 on the instrument's display and data covers 30 to 100. So 57 gives
  // 17.1, cut to 17, 99 gives 29.7, cut to 29, and half of the data gives 30 + 35 = 65.
  EXPECT_EQ(CITProtocol::EraseDisplayValue(57), 17);
  EXPECT_EQ(CITProtocol::ErasePercent(1, 6), 16);
  EXPECT_EQ(CITProtocol::EraseDisplayValue(99), 29);
  EXPECT_EQ(CITProtocol::DataDisplayValue(0.0), 30);
  EXPECT_EQ(CITProtocol::DataDisplayValue(50.0), 65);
  EXPECT_EQ(CITProtocol::DataDisplayValue(100.0), 100);
}

// Runs a two-section image from the first query to the last acknowledgement and checks the
// requests, the flash contents and the gauge. The client keeps the state of its last wait after a
// success; only a failure moves it to kStopped.
TEST_F(TransferFixture, CarriedShapeImageWithoutDisplay) {
  Make(false);
  EXPECT_EQ(client->GetBlockSize(), 99u);
  ASSERT_TRUE(Start(MakeCarriedShapeImage()));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(finish.calls, std::vector<bool>{true});
  EXPECT_EQ(client->GetState(), State::kWaitXfrEnd);

  // One memory query serves both sections.
  EXPECT_EQ(CountSent<IT::CQryInfo>(port), 1u);
  // OS at 0x8000: blocks 2 to 7; TP at 0x4000: block 1.
  EXPECT_EQ(Values(2, IT::CReqErase::kMsgId), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 1}));
  const auto begins = SentRequests<IT::CReqXfrBegin>(port);
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_EQ(begins[0].address, 0x8000u);
  EXPECT_EQ(begins[0].size, 94456u);
  EXPECT_EQ(begins[1].address, 0x4000u);
  EXPECT_EQ(begins[1].size, 14960u);

  const std::vector<uint32_t> lengths = Values(2, IT::CReqXfrData::kMsgId);
  // With 99 bytes a block, 94456 bytes make 954 full blocks and one of 10, and 14960 bytes make
  // 151 full blocks and one of 11. The second section starts a block of its own; it doesn't fill
  // up the first section's last one.
  ASSERT_EQ(lengths.size(), 955u + 152u);
  EXPECT_EQ(std::count(lengths.begin(), lengths.begin() + 954, 99u), 954);
  EXPECT_EQ(lengths[954], 10u);
  EXPECT_EQ(std::count(lengths.begin() + 955, lengths.begin() + 955 + 151, 99u), 151);
  EXPECT_EQ(lengths.back(), 11u);
  EXPECT_EQ(CountSent<IT::CReqXfrEnd>(port), 2u);

  // The instrument holds exactly the sections, and each end checksum matched.
  EXPECT_EQ(Flash(0x8000, 94456), SectionBytes(imageBytes, 80, 94456));
  EXPECT_EQ(Flash(0x4000, 14960), SectionBytes(imageBytes, 80 + 94456, 14960));
  EXPECT_TRUE(FlashHoldsTheImage());

  // A full data request is exactly the 128-byte message buffer.
  size_t longest = 0;
  for (const Frame& f : port.GetSent()) {
    longest = std::max(longest, f.size());
  }
  // The largest frame must reach the limit exactly: a smaller one would mean the block size wastes
  // room, a larger one would not fit the port.
  EXPECT_EQ(longest, 128u);

  // The gauge at the moments named: first erase done, first section's data done, second
  // erase done, and the last value.
  EXPECT_EQ(progress.GaugeBefore("Sending update...", 1), 9);
  EXPECT_EQ(progress.GaugeBefore("Freeing space...", 2), 86);
  EXPECT_EQ(progress.GaugeBefore("Sending update...", 2), 87);
  // The transfer itself stops at 99, so a successful run must not be expected to show 100 here.
  EXPECT_EQ(progress.gauge.back(), 99);
  // The gauge may repeat a value but never steps back, not even when the second section begins
  // with an erase again.
  EXPECT_TRUE(std::is_sorted(progress.gauge.begin(), progress.gauge.end()));
  EXPECT_EQ(progress.texts, (std::vector<std::string>{"Freeing space...", "Sending update...", "Freeing space...",
                                                      "Sending update..."}));
}

TEST_F(TransferFixture, EndChecksumIsTheLowSixteenBitsOfTheByteSum) {
  Make(false);
  // 600 bytes of 0xFF sum to 153000, whose low 16 bits are 0x55A8.
  std::vector<uint8_t> bytes = MakeImage({{0, 108, 176, 0x8000, 600}});
  // Only the section's data is overwritten; the first 80 bytes must stay as MakeImage wrote them
  // for the image to be read.
  std::fill(bytes.begin() + 80, bytes.end(), 0xFF);
  ASSERT_TRUE(Start(bytes));
  ASSERT_TRUE(RunToEnd());
  // 153000 less twice 65536 is 21928, which is 0x55A8. The sum has to pass 65535, or the test
  // could not tell a truncated sum from a full one.
  EXPECT_EQ(Values(2, IT::CReqXfrEnd::kMsgId), std::vector<uint32_t>{0x55A8});
}

TEST_F(TransferFixture, FirstBlockGoesOutAsSoonAsTheBeginIsAcknowledged) {
  Make(false);
  // With the simulator silent, each reply is delivered by hand and the state can be checked
  // between two of them. The 300 bytes lie in a single erase block, so one erase acknowledgement
  // is enough to reach the transfer begin.
  instrument.answering = false;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 300}})));
  port.Deliver(Replies::RpyInfo(1, 16384));
  port.Deliver(Replies::ITAck(IT::CAckErase::kMsgId, 0));
  ASSERT_EQ(client->GetState(), State::kWaitXfrBegin);
  const int gaugeBefore = progress.gauge.back();
  port.Deliver(Replies::ITAck(IT::CAckXfrBegin::kMsgId, 0));
  EXPECT_EQ(client->GetState(), State::kWaitXfrData);
  ASSERT_FALSE(port.GetSent().empty());
  // Byte 6 of a frame holds the message id; byte 4, used further down, holds the protocol number.
  EXPECT_EQ(port.GetSent().back()[6], IT::CReqXfrData::kMsgId);
  // The gauge was set for 0 % of the data phase before it.
  EXPECT_EQ(progress.gauge.back(), gaugeBefore);
  // The last log entry has to be a gauge value, so no status text may follow it at this point.
  EXPECT_EQ(progress.log.back(), "g:" + std::to_string(gaugeBefore));
}

// One section and the erase unit the instrument reports, with the block numbers expected in the
// erase requests. A block number is the address divided by the unit, so 32768 is block 2 at 16384
// but block 32 at 1000.
struct SEraseCase {
  uint32_t address;
  uint32_t unit;
  uint32_t size;
  std::vector<uint32_t> blocks;
};

// The case's name in test listings: stable, readable text instead of the bytes.
void PrintTo(const SEraseCase& c, std::ostream* os) {
  *os << "address " << c.address << ", unit " << c.unit << ", size " << c.size;
}

class TransferErase : public TransferFixture, public testing::WithParamInterface<SEraseCase> {};

TEST_P(TransferErase, BlocksRunFromTheAddressUpwards) {
  Make(false);
  // Must be set before Start: the client learns the unit from the reply to its first query.
  instrument.config.eraseUnit = GetParam().unit;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, GetParam().address, GetParam().size}})));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(finish.calls, std::vector<bool>{true});
  EXPECT_EQ(Values(2, IT::CReqErase::kMsgId), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransferErase,
                         testing::Values(SEraseCase{32768, 16384, 14960, {2}},
                                         SEraseCase{32768, 16384, 94456, {2, 3, 4, 5, 6, 7}},
                                         SEraseCase{32768, 16384, 16384, {2}}, SEraseCase{32768, 16384, 16385, {2, 3}},
                                         // Off a block boundary: bytes 32768 to 35267 touch block 35 too.
                                         SEraseCase{32768, 1000, 2500, {32, 33, 34, 35}}));

// ---- the instrument's display ------------------------------------------------------------

std::vector<std::string> DisplayTexts(const CFakePort& port) {
  std::vector<std::string> out;
  for (const SRequest& r : SentRequests<UI::CReqText>(port)) {
    out.push_back(r.text);
  }
  return out;
}

// Keeps the values in sending order, so that a position in the result can be matched with a data
// acknowledgement.
std::vector<uint32_t> DisplayValues(const CFakePort& port) {
  std::vector<uint32_t> out;
  for (const SRequest& r : SentRequests<UI::CReqProgress>(port)) {
    out.push_back(r.value);
  }
  return out;
}

// The display is opened and closed once for the whole run, not once per section. Its progress,
// unlike the window's gauge, starts again at 30 for the second section.
TEST_F(TransferFixture, DisplayShowsTextsAndProgressAsTheRunGoes) {
  Make(true);
  ASSERT_TRUE(Start(MakeCarriedShapeImage()));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(finish.calls, std::vector<bool>{true});
  EXPECT_EQ(CountSent<UI::CQryInfo>(port), 1u);
  EXPECT_EQ(CountSent<UI::CReqBegin>(port), 1u);
  EXPECT_EQ(CountSent<UI::CReqEnd>(port), 1u);  // end, after the last section
  // The very last frame is protocol 6, message 2, the display's end request, so nothing of the
  // image transfer may follow it.
  EXPECT_EQ(port.GetSent().back()[4], 6);
  EXPECT_EQ(port.GetSent().back()[6], 2);
  // The texts are padded with blanks to 16 characters. The erase text appears once although both
  // sections are erased; the second section adds only its receiving text.
  EXPECT_EQ(DisplayTexts(port), (std::vector<std::string>{"Erasing...      ", "Receiving...    ", "Receiving...    "}));

  const std::vector<uint32_t> values = DisplayValues(port);
  // 0 first, then the first section's five intermediate erase values, then 30 before its
  // first block.
  ASSERT_GE(values.size(), 7u);
  // Six erases give 16, 33, 50, 66 and 83 percent after the first five. Three tenths of these,
  // truncated, are 4, 9, 15, 19 and 24.
  EXPECT_EQ(std::vector<uint32_t>(values.begin(), values.begin() + 7),
            (std::vector<uint32_t>{0, 4, 9, 15, 19, 24, 30}));
  // One value per data acknowledgement and once before the first block: 956 + 153.
  EXPECT_EQ(values.size(), 1u + 5u + 956u + 153u);
  // Index 6 is the 30 sent before the first block, so its 955 acknowledgements occupy indexes 7 to
  // 961.
  EXPECT_EQ(values[6 + 955], 100u);  // the first section's last acknowledgement
  EXPECT_EQ(values[6 + 956], 30u);   // the second section counts from the start again
  EXPECT_EQ(values.back(), 100u);
  for (const SRequest& r : SentRequests<UI::CReqProgress>(port)) {
    ASSERT_EQ(r.param1, 1);  // the element's second value is 2
  }
  // The window's gauge is the same as without the display.
  EXPECT_EQ(progress.gauge.back(), 99);
}

// Pins the truncation on a whole run: 29 of 50 erases is 57 percent and not 58, and 57 is shown as
// 17. A section of 50 times 1024 bytes at address 0 with a unit of 1024 gives exactly 50 erases.
TEST_F(TransferFixture, DisplayShowsEraseValueSeventeenAfterTheTwentyNinthOfFiftyErases) {
  Make(true);
  instrument.config.eraseUnit = 1024;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0, 50 * 1024}})));
  ASSERT_TRUE(RunToEnd());
  // The value that follows the 29th erase request.
  const std::vector<SRequest> requests = SentRequests(port);
  bool found = false;
  int erases = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    // The counter comes last in the condition, so only erase requests advance it.
    if (requests[i].protocol == 2 && requests[i].msgId == IT::CReqErase::kMsgId && ++erases == 29) {
      // Checked first because the next request is read by index.
      ASSERT_LT(i + 1, requests.size());
      EXPECT_EQ(requests[i + 1].protocol, 6);
      EXPECT_EQ(requests[i + 1].msgId, 7);
      EXPECT_EQ(requests[i + 1].value, 17u);
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

// One behaviour of the display and what the client may still send to it. The begins, ends and
// texts are exact counts of requests sent, whether or not they were answered; progress only says
// whether at least one value was sent.
struct SDisplayCase {
  const char* behaviour;
  std::function<void(Sim::CSimConfig&)> setup;
  size_t begins;
  size_t ends;
  size_t texts;
  bool progress;
};

void PrintTo(const SDisplayCase& c, std::ostream* os) { *os << c.behaviour; }

class TransferDisplay : public TransferFixture, public testing::WithParamInterface<SDisplayCase> {};

// The display is an extra: whether it refuses, stays silent or has no elements, the run must
// report success once and the flash must hold the image.
TEST_P(TransferDisplay, RunCompletesWhateverTheDisplayDoes) {
  Make(true);
  GetParam().setup(instrument.config);
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 1000}, {1, 12, 66, 0x4000, 300}})));
  ASSERT_TRUE(RunToEnd()) << GetParam().behaviour;
  EXPECT_EQ(finish.calls, std::vector<bool>{true}) << GetParam().behaviour;
  EXPECT_EQ(CountSent<UI::CReqBegin>(port), GetParam().begins) << GetParam().behaviour;
  EXPECT_EQ(CountSent<UI::CReqEnd>(port), GetParam().ends) << GetParam().behaviour;
  EXPECT_EQ(CountSent<UI::CReqText>(port), GetParam().texts) << GetParam().behaviour;
  EXPECT_EQ(CountSent<UI::CReqProgress>(port) > 0, GetParam().progress) << GetParam().behaviour;
  EXPECT_TRUE(FlashHoldsTheImage());
}

// The counts follow from where the display drops out. Without usable information there is no
// begin; after a failed begin there is no text, no progress and no end. When only the end fails,
// all three texts have already gone out: one for erasing and one per section for receiving.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferDisplay,
    testing::Values(SDisplayCase{"a display without a text element gets progress only",
                                 [](Sim::CSimConfig& c) {
                                   // The only element offered takes progress values, so the
                                   // display is still begun and ended but receives no text.
                                   c.displayElements = {{1, 0, 0}};
                                 },
                                 1, 1, 0, true},
                    SDisplayCase{"a refused information query: no begin, nothing shown, no end",
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNak, Kind::kUiInfo, 0, 1}};
                                 },
                                 0, 0, 0, false},
                    SDisplayCase{"an instrument with no display elements: nothing shown",
                                 [](Sim::CSimConfig& c) { c.displayElements = {}; }, 1, 1, 0, false},
                    SDisplayCase{"an unanswered information query: the run goes on without the display",
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNoReply, Kind::kUiInfo, 0}};
                                 },
                                 0, 0, 0, false},
                    SDisplayCase{"an unanswered begin request: the run goes on without the display",
                                 [](Sim::CSimConfig& c) {
                                   // The begin itself counts as sent, but as the display never
                                   // opened, no end is owed to it.
                                   c.faults = {{Fault::kNoReply, Kind::kUiBegin, 0}};
                                 },
                                 1, 0, 0, false},
                    SDisplayCase{"an unanswered end request: the run still completes",
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNoReply, Kind::kUiEnd, 0}};
                                 },
                                 1, 1, 3, true},
                    SDisplayCase{"a refused begin request: nothing more goes to the display",
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNak, Kind::kUiBegin, 0, 1}};
                                 },
                                 1, 0, 0, false},
                    SDisplayCase{"a refused end request: the run completes",
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNak, Kind::kUiEnd, 0, 1}};
                                 },
                                 1, 1, 3, true}),
    [](const testing::TestParamInfo<SDisplayCase>& info) { return "Case" + std::to_string(info.index); });

// ---- failures ----------------------------------------------------------------------------

struct SFailureCase {
  const char* behaviour;
  bool useDisplay;
  std::vector<SSectionRecord> sections;
  std::function<void(Sim::CSimConfig&)> setup;
  // Expected word for word on the status line and again in the client's outcome.
  std::string text;
  EOutcome outcome;  // the kind the engine passes on to the front ends
  // Delivered by hand in place of the simulator's answer to the information query: replies the
  // simulated instrument never sends.
  Frame infoReply = {};
};

void PrintTo(const SFailureCase& c, std::ostream* os) { *os << c.behaviour; }

// At the 16384-byte erase unit the first section covers blocks 2 to 4, and at 99 bytes a block it
// takes 405 data requests. The occurrence numbers in the failure cases below rely on these sizes.
const std::vector<SSectionRecord> kTwoSections = {{0, 108, 176, 0x8000, 40000}, {1, 12, 66, 0x4000, 3000}};
const char* const kTimeout = "ERROR: Timeout: No reply from synth";

class TransferFailure : public TransferFixture, public testing::WithParamInterface<SFailureCase> {};

// Every failure, wherever it occurs, must leave the same traces: one finished call with false, the
// text on the status line, the stopped state and the matching outcome. The run is then watched a
// while longer to prove that it is really over.
TEST_P(TransferFailure, EndsInItsTextStateTwoAndOneFinishedFalse) {
  Make(GetParam().useDisplay);
  GetParam().setup(instrument.config);
  // A case with a reply of its own silences the simulator, otherwise two information replies would
  // arrive.
  instrument.answering = GetParam().infoReply.empty();
  // The result of Start is not checked, because the cases are judged by how the run ends, and some
  // images can't be sent at all.
  Start(MakeImage(GetParam().sections));
  if (!instrument.answering) port.Deliver(GetParam().infoReply);
  ASSERT_TRUE(RunToEnd()) << GetParam().behaviour;
  EXPECT_EQ(finish.calls, std::vector<bool>{false}) << GetParam().behaviour;
  EXPECT_EQ(progress.status, GetParam().text) << GetParam().behaviour;
  EXPECT_EQ(client->GetState(), State::kStopped) << GetParam().behaviour;
  EXPECT_EQ(client->GetOutcome().kind, GetParam().outcome) << GetParam().behaviour;
  EXPECT_EQ(client->GetOutcome().text.utf8_string(), GetParam().text) << GetParam().behaviour;
  // Nothing more is sent, no timeout fires, nothing more is reported.
  const size_t sent = port.GetSent().size();
  const size_t texts = progress.texts.size();
  // Three timeouts' worth of pumping: a timer left running would fire in this time and show up as
  // a second text or a second finished call.
  Pump(3 * kShortTimeoutMs);
  EXPECT_EQ(port.GetSent().size(), sent) << GetParam().behaviour;
  EXPECT_EQ(progress.texts.size(), texts) << GetParam().behaviour;
  EXPECT_EQ(finish.calls.size(), 1u);
}

// The outcome tells whose doing the failure was: silence gives kTimeout, a refusal or unusable
// memory information gives kRefused, and a fault in the image itself gives kImageInvalid. Where
// the client's text quotes a status, it is the last number of the kNak entry, as with 3 for the
// erase. Section numbers in the texts count from 0, so the second section is section 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferFailure,
    testing::Values(SFailureCase{"unanswered information query", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNoReply, Kind::kItInfo, 1}};
                                 },
                                 kTimeout, EOutcome::kTimeout},
                    SFailureCase{"unanswered erase", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNoReply, Kind::kErase, 2}};
                                 },
                                 kTimeout, EOutcome::kTimeout},
                    SFailureCase{"unanswered transfer begin of the second section", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   // The first section goes through completely before the silence,
                                   // so the timeout has to work on a later section as well.
                                   c.faults = {{Fault::kNoReply, Kind::kXfrBegin, 2}};
                                 },
                                 kTimeout, EOutcome::kTimeout},
                    SFailureCase{"unanswered data block", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   // Request 201 falls in the middle of the first section's 405
                                   // blocks, long after the transfer has settled into its rhythm.
                                   c.faults = {{Fault::kNoReply, Kind::kXfrData, 201}};
                                 },
                                 kTimeout, EOutcome::kTimeout},
                    SFailureCase{"unanswered transfer end", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNoReply, Kind::kXfrEnd, 1}};
                                 },
                                 kTimeout, EOutcome::kTimeout},
                    SFailureCase{"unanswered data block with the display in use", true, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   // Display requests go out between the data blocks here; they
                                   // must not keep the data block's own timeout from ending the
                                   // run.
                                   c.faults = {{Fault::kNoReply, Kind::kXfrData, 4}};
                                 },
                                 kTimeout, EOutcome::kTimeout},
                    SFailureCase{"refused transfer begin", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   // This text carries no status number, unlike those of the other
                                   // refused transfer requests.
                                   c.faults = {{Fault::kNak, Kind::kXfrBegin, 0, 1}};
                                 },
                                 "ERROR: Unable to initiate data transfer.", EOutcome::kRefused},
                    SFailureCase{"refused erase", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNak, Kind::kErase, 0, 3}};
                                 },
                                 "ERROR: Erase failed (status 3).", EOutcome::kRefused},
                    SFailureCase{"refused data block", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNak, Kind::kXfrData, 0, 2}};
                                 },
                                 "ERROR: Data transfer failed (status 2).", EOutcome::kRefused},
                    SFailureCase{"refused transfer end", false, kTwoSections,
                                 [](Sim::CSimConfig& c) {
                                   c.faults = {{Fault::kNak, Kind::kXfrEnd, 0, 5}};
                                 },
                                 "ERROR: Ending the data transfer failed (status 5).", EOutcome::kRefused},
                    SFailureCase{"memory information without a region", false, kTwoSections,
                                 [](Sim::CSimConfig& c) { c.infoNoRegion = true; },
                                 "ERROR: Instrument reported no flash memory.", EOutcome::kRefused},
                    SFailureCase{"memory information with 17 regions in its first block", false, kTwoSections,
                                 [](Sim::CSimConfig&) {},
                                 "ERROR: Instrument reported unusable flash memory information.", EOutcome::kRefused,
                                 Replies::RpyInfo(17, 16384)},
                    SFailureCase{"memory information with an erase unit of 0", false, kTwoSections,
                                 [](Sim::CSimConfig& c) { c.eraseUnit = 0; },
                                 "ERROR: Instrument reported unusable flash memory information.", EOutcome::kRefused},
                    SFailureCase{"an image with no section",
                                 false,
                                 {},
                                 [](Sim::CSimConfig&) {},
                                 "ERROR: Image has no section to send.",
                                 EOutcome::kImageInvalid},
                    SFailureCase{"an image with an empty section",
                                 false,
                                 {{0, 108, 176, 0x8000, 100}, {1, 12, 66, 0x4000, 0}},
                                 [](Sim::CSimConfig&) {},
                                 "ERROR: Image section 1 is empty.",
                                 EOutcome::kImageInvalid}),
    [](const testing::TestParamInfo<SFailureCase>& info) { return "Case" + std::to_string(info.index); });

// ---- images whose sections share an erase block ------------------------------------------

struct SSharedBlockCase {
  const char* layout;
  bool useDisplay;
  // The erase unit the instrument reports. The same image can be accepted with one unit and
  // refused with a larger one.
  uint32_t unit;
  std::vector<SSectionRecord> sections;
  std::string text;
};

void PrintTo(const SSharedBlockCase& c, std::ostream* os) { *os << c.layout; }

class TransferSharedEraseBlock : public TransferFixture, public testing::WithParamInterface<SSharedBlockCase> {};

// Erasing the second section would wipe what was written of the first, and the final version
// check would not notice: the run is refused before anything is erased or written.
TEST_P(TransferSharedEraseBlock, IsRefusedBeforeTheFirstErase) {
  Make(GetParam().useDisplay);
  instrument.config.eraseUnit = GetParam().unit;
  ASSERT_TRUE(Start(MakeImage(GetParam().sections)));
  ASSERT_TRUE(RunToEnd()) << GetParam().layout;
  EXPECT_EQ(finish.calls, std::vector<bool>{false}) << GetParam().layout;
  EXPECT_EQ(progress.status, GetParam().text) << GetParam().layout;
  EXPECT_EQ(client->GetState(), State::kStopped);
  EXPECT_EQ(client->GetOutcome().kind, EOutcome::kImageInvalid) << GetParam().layout;
  // The query must still go out, since the erase unit that decides the matter is known only from
  // its reply.
  EXPECT_EQ(CountSent<IT::CQryInfo>(port), 1u);
  EXPECT_EQ(CountSent<IT::CReqErase>(port), 0u) << GetParam().layout;
  EXPECT_EQ(CountSent<IT::CReqXfrBegin>(port), 0u) << GetParam().layout;
  EXPECT_EQ(CountSent<IT::CReqXfrData>(port), 0u) << GetParam().layout;
  // Asked of the instrument itself, so the check doesn't depend on which requests the test thought
  // of counting.
  EXPECT_EQ(instrument.Core().GetStats().flashBytesWritten, 0u);
  Pump(3 * kShortTimeoutMs);
  EXPECT_EQ(finish.calls.size(), 1u);
}

// At 65536, addresses 0x4000 and 0x8000 both fall in block 0. The overlapping pair meets in block
// 2, as 0x8800 lies inside the first section's 3000 bytes. In the last case the third section's
// final byte is 0xC000 + 0x4001 - 1 = 0x10000, the first byte of block 4, where section 0 starts;
// one byte less and there would be no clash. The text names the sections by their place in the
// image, not by address.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferSharedEraseBlock,
    testing::Values(
        // The carried layout (TP at 0x4000, OS at 0x8000) on an instrument erasing 64 KiB at once.
        SSharedBlockCase{"two sections in one erase block",
                         false,
                         65536,
                         {{0, 108, 176, 0x8000, 94456}, {1, 12, 66, 0x4000, 14960}},
                         "ERROR: Image sections 0 and 1 share an erase block of the instrument (65536 bytes)."},
        SSharedBlockCase{"two sections in one erase block, the display in use",
                         true,
                         65536,
                         {{0, 108, 176, 0x8000, 94456}, {1, 12, 66, 0x4000, 14960}},
                         "ERROR: Image sections 0 and 1 share an erase block of the instrument (65536 bytes)."},
        SSharedBlockCase{"overlapping sections",
                         false,
                         16384,
                         {{0, 108, 176, 0x8000, 3000}, {1, 12, 66, 0x8800, 3000}},
                         "ERROR: Image sections 0 and 1 share an erase block of the instrument (16384 bytes)."},
        SSharedBlockCase{"the third section ends in the block where the first starts",
                         false,
                         16384,
                         {{0, 108, 176, 0x10000, 1000}, {1, 12, 66, 0x4000, 100}, {2, 1, 1, 0xC000, 0x4001}},
                         "ERROR: Image sections 0 and 2 share an erase block of the instrument (16384 bytes)."}),
    [](const testing::TestParamInfo<SSharedBlockCase>& info) { return "Case" + std::to_string(info.index); });

// Add takes the data, the size and then the address. The data may be null here, as the search
// compares only address ranges.
TEST(TransferSharedEraseBlockSearch, SectionsInNeighbouringBlocksDoNotClash) {
  CSectionList sections;
  sections.Add(nullptr, 0x4000, 0x4000);     // exactly block 1
  sections.Add(nullptr, 0x4000, 0x8000);     // exactly block 2
  // The end of this section is 2 to the power of 32, so a 32-bit end would wrap to 0 and appear to
  // lie below the other sections.
  sections.Add(nullptr, 0x100, 0xFFFFFF00);  // the top of the address space
  // Neither 0 nor 1, so the indexes checked at the end can only come from the search.
  uint32_t first = 9;
  uint32_t second = 9;
  EXPECT_FALSE(sections.FindSharedEraseBlock(0x4000, first, second));
  // Sections 0 and 1 end at 0x7FFF and 0xBFFF, both below 0x10000. At the unit of 0x4000 each
  // filled a block alone.
  EXPECT_TRUE(sections.FindSharedEraseBlock(0x10000, first, second));  // both in block 0
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 1u);
}

TEST_F(TransferFixture, ADisplayInformationNobodyWaitsForChangesNothing) {
  // The instrument refuses the display information, so the run goes on without the display;
  // while the data goes out an accepted information reply arrives that nobody asked for.
  Make(true);
  instrument.config.faults = {{Fault::kNak, Kind::kUiInfo, 0, 1}};
  ASSERT_TRUE(Start(MakeImage(kTwoSections)));
  // Stops the pump in the middle of the data phase; the next assertion makes sure that the run has
  // not ended before the stray reply is delivered.
  ASSERT_TRUE(RunUntil([&] { return port.CountSent(2, IT::CReqXfrData::kMsgId) >= 3; }, kDeadlineMs, &port));
  ASSERT_TRUE(finish.calls.empty());
  port.Deliver(Replies::UIRpyInfo(0, {{0, 2, 0}}));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(finish.calls, std::vector<bool>{true});
  EXPECT_TRUE(FlashHoldsTheImage());
  // The late reply would describe a display that can be used, so a client that took it up would
  // start sending texts.
  EXPECT_EQ(port.CountSent(6, Quor::Protocol::UI::CReqText::kMsgId), 0u) << "the display stays unused";
}

// Where the system refuses a timer, a display request with a reply would be waited for without
// end: the run stops at that request with the engine's text, and sends nothing more.
struct SNoTimerCase {
  const char* behaviour;
  // The timers are refused from the moment this holds (checked between events), and from the
  // start when it is none.
  std::function<bool(CFakePort&)> from;
  size_t infoQueries;  // of the image transfer protocol
  size_t ends;         // display end requests
};

void PrintTo(const SNoTimerCase& c, std::ostream* os) { *os << c.behaviour; }

class TransferDisplayWithoutTimer : public TransferFixture, public testing::WithParamInterface<SNoTimerCase> {
protected:
  void TearDown() override {
    // The switch is static and outlives the test. Left on, it would refuse timers to every test
    // that follows in the same process.
    Hesk::Port::CTimeoutHandler::RefuseTimersForTest(false);
    TransferFixture::TearDown();
  }
};

// A request whose reply can't be timed must end the run at once with an internal error. The final
// pump shows that nothing goes out afterwards.
TEST_P(TransferDisplayWithoutTimer, StopsTheRunWithTheEngineText) {
  const SNoTimerCase& c = GetParam();
  Make(true);
  // A case without a condition refuses timers before Start, so already the first request that
  // wants a reply is affected.
  if (!c.from) Hesk::Port::CTimeoutHandler::RefuseTimersForTest(true);
  Start(MakeImage(kTwoSections));
  ASSERT_TRUE(RunUntil(
      [&] {
        // Looked at before the finished check on each round of the pump. Once the condition holds,
        // timers already running are left alone and the next request for one is refused.
        if (c.from && c.from(port)) Hesk::Port::CTimeoutHandler::RefuseTimersForTest(true);
        return !finish.calls.empty();
      },
      kDeadlineMs, &port))
      << "the run waits without end";
  EXPECT_EQ(finish.calls, std::vector<bool>{false});
  EXPECT_EQ(progress.status, Hesk::Port::CTimeoutHandler::kNoTimerText);
  EXPECT_EQ(client->GetOutcome().kind, EOutcome::kInternal);
  EXPECT_EQ(CountSent<IT::CQryInfo>(port), c.infoQueries);
  EXPECT_EQ(CountSent<UI::CReqEnd>(port), c.ends);
  const size_t sent = port.GetSent().size();
  Pump(3 * kShortTimeoutMs);
  EXPECT_EQ(port.GetSent().size(), sent);
}

// The counts show the order of a run with a display: its information query and begin come before
// the image transfer's own query, so a stop at either leaves 0 of those. The third case waits for
// both sections' transfer ends, by which time that query was sent once; the display's end request
// is then not sent at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferDisplayWithoutTimer,
    testing::Values(SNoTimerCase{"no timer for the display information query", nullptr, 0, 0},
                    SNoTimerCase{"no timer for the begin request",
                                 [](CFakePort& port) { return CountSent<UI::CQryInfo>(port) == 1; }, 0, 0},
                    SNoTimerCase{"no timer for the end request",
                                 [](CFakePort& port) { return CountSent<IT::CReqXfrEnd>(port) == 2; }, 1, 0}),
    [](const testing::TestParamInfo<SNoTimerCase>& info) { return "Case" + std::to_string(info.index); });

// Looks at the last frame rather than the counts alone: after the refusal not even an ending
// request may follow.
TEST_F(TransferFixture, RefusedBeginSendsNothingMore) {
  Make(false);
  instrument.config.faults = {{Fault::kNak, Kind::kXfrBegin, 0, 1}};
  Start(MakeImage(kTwoSections));
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(port.GetSent().back()[6], IT::CReqXfrBegin::kMsgId);
  EXPECT_EQ(CountSent<IT::CReqXfrData>(port), 0u);
}

// With 14 bytes the block size comes out as 0. The failure is reported both by the return value
// and by one finished call, and no frame leaves the port.
TEST_F(TransferFixture, TooSmallMessageBufferFailsAtTheStart) {
  Make(false, 14);
  EXPECT_FALSE(Start(MakeImage(kTwoSections)));
  EXPECT_EQ(finish.calls, std::vector<bool>{false});
  EXPECT_EQ(progress.status, "ERROR: Message does not fit the port's message size.");
  EXPECT_TRUE(port.GetSent().empty());
}

// ---- replies in states that do not expect them ------------------------------------------

struct SUnexpectedCase {
  // How far the run is taken by hand before the unexpected reply arrives. The number in brackets
  // is the state the client is then in, and the text must quote it.
  int deliveredBefore;  // 0: none (state 9), 1: the information (state 10), 2: and the erase (12)
  int ackId;            // -1: the memory information
  std::string text;
};

void PrintTo(const SUnexpectedCase& c, std::ostream* os) { *os << c.text; }

class TransferUnexpected : public TransferFixture, public testing::WithParamInterface<SUnexpectedCase> {};

// A reply that doesn't belong to the current wait ends the run, even when its status says success.
// The text names the message and the state it arrived in, not the stopped state that results.
TEST_P(TransferUnexpected, StopsWithItsText) {
  Make(false);
  instrument.answering = false;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 300}})));
  if (GetParam().deliveredBefore >= 1) {
    port.Deliver(Replies::RpyInfo(1, 16384));
  }
  if (GetParam().deliveredBefore >= 2) {
    port.Deliver(Replies::ITAck(IT::CAckErase::kMsgId, 0));
  }
  // Counted just before the stray reply, so the check below catches a request sent in answer to
  // it.
  const size_t sent = port.GetSent().size();
  port.Deliver(GetParam().ackId < 0 ? Replies::RpyInfo(1, 16384) : Replies::ITAck(GetParam().ackId, 0));
  EXPECT_EQ(progress.status, GetParam().text);
  EXPECT_EQ(client->GetState(), State::kStopped);
  EXPECT_EQ(finish.calls, std::vector<bool>{false});
  EXPECT_EQ(port.GetSent().size(), sent);
}

// Besides acknowledgements that come too early, a second copy of the memory information is also
// unexpected: its first copy already moved the client from state 9 to 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferUnexpected,
    testing::Values(
        SUnexpectedCase{0, IT::CAckErase::kMsgId, "Unexpected CAckErase message. State seems broken (9)."},
        SUnexpectedCase{1, IT::CAckXfrData::kMsgId, "Unexpected CAckXfrData message. State seems broken (10)."},
        SUnexpectedCase{1, -1, "Unexpected CRpyInfo message. State seems broken (10)."},
        SUnexpectedCase{2, IT::CAckXfrEnd::kMsgId, "Unexpected CAckXfrEnd message. State seems broken (12)."},
        SUnexpectedCase{1, IT::CAckXfrBegin::kMsgId, "Unexpected CAckXfrBegin message. State seems broken (10)."}));

// After a failure the client still listens: a late acknowledgement changes the status line,
// quoting state 2 for stopped, but must not report the end a second time. Compare the late replies
// after a success, which leave everything as it was.
TEST_F(TransferFixture, EraseAckAfterTheTimeoutReplacesTheTextWithStateTwo) {
  Make(false);
  instrument.answering = false;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 300}})));
  port.Deliver(Replies::RpyInfo(1, 16384));
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(progress.status, kTimeout);
  port.Deliver(Replies::ITAck(IT::CAckErase::kMsgId, 0));
  EXPECT_EQ(progress.status, "Unexpected CAckErase message. State seems broken (2).");
  EXPECT_EQ(client->GetState(), State::kStopped);
  EXPECT_EQ(finish.calls, std::vector<bool>{false});  // reported once only
}

// A reset acknowledgement is the exception among unexpected replies: it is ignored in this state.
// It must not cancel the pending timeout either, or the run would never end and RunToEnd would
// fail.
TEST_F(TransferFixture, StrayResetAcknowledgementLeavesTheTimeoutRunning) {
  Make(false);
  instrument.answering = false;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 300}})));
  port.Deliver(Replies::ITAck(IT::CAckReset::kMsgId, 0));
  EXPECT_EQ(client->GetState(), State::kWaitInfo);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(progress.status, kTimeout);
}

// The client stays in kWaitXfrEnd after a success, so the state alone would accept another end
// acknowledgement. It must remember that it has finished, or it would report a second success or
// replace the status with an error.
TEST_F(TransferFixture, LateRepliesAfterASuccessfulRunChangeNothing) {
  Make(false);
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 300}})));
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(finish.calls, std::vector<bool>{true});
  const std::string status = progress.status;
  const size_t sent = port.GetSent().size();
  port.Deliver(Replies::ITAck(IT::CAckXfrEnd::kMsgId, 0));
  port.Deliver(Replies::ITAck(IT::CAckErase::kMsgId, 0));
  EXPECT_EQ(finish.calls, std::vector<bool>{true});
  EXPECT_EQ(progress.status, status);
  EXPECT_EQ(port.GetSent().size(), sent);
  EXPECT_EQ(client->GetState(), State::kWaitXfrEnd);
}

// An error raised by the port layer ends the run like any other failure. The status number goes
// into the text together with its description, here 4 and an unknown protocol.
TEST_F(TransferFixture, ErrorNotificationStopsTheRun) {
  Make(false);
  instrument.answering = false;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 300}})));
  int status = 4;
  client->OnError(status);
  EXPECT_EQ(progress.status, "CITProtocol::OnError 4 (Unknown protocol)");
  EXPECT_EQ(client->GetState(), State::kStopped);
  EXPECT_EQ(finish.calls, std::vector<bool>{false});
}

TEST_F(TransferFixture, DestructionUnregistersTheClientAndItsDisplayClient) {
  Make(true);
  instrument.answering = false;
  ASSERT_TRUE(Start(MakeImage({{0, 108, 176, 0x8000, 300}})));
  // Makes sure the display client was registered to begin with, so that finding the dummy handler
  // afterwards means something.
  ASSERT_NE(port.GetHandler(6), Quor::Port::CProtocolDummy::Instance());
  client.reset();
  EXPECT_EQ(port.GetHandler(2), Quor::Port::CProtocolDummy::Instance());
  EXPECT_EQ(port.GetHandler(6), Quor::Port::CProtocolDummy::Instance());
  // The information query was still waiting when the client was destroyed. Its timer must have
  // gone with it, or it would fire here on a dead object; destruction reports no end either.
  Pump(3 * kShortTimeoutMs);
  EXPECT_TRUE(finish.calls.empty());
}

}  // namespace
