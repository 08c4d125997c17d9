// The display client: its frames on the wire, the refusals while it waits or knows no display,
// the replies in and out of their states, and every unanswered request reported as failed.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "hesk/port/timeout_handler.h"
#include "hesk/protocol/ui/ui_protocol.h"
#include "tests/engine/support/recording_finish.h"
#include "tests/engine/support/reply_frames.h"
#include "tests/engine/support/tool_requests.h"
#include "tests/support/event_pump.h"
#include "tests/support/fake_port.h"

namespace {

using Hesk::Protocol::UI::CUIProtocol;

// Drives the display client against a fake port: a test sends a request through the client,
// compares the frame the port recorded, then delivers a reply or lets the timeout expire, and
// reads the client's state and the calls collected by the recording finish object. Information,
// begin and end put the client into a waiting state until an answer comes. Texts and progress
// leave it idle, but are refused until an accepted information reply has brought at least one
// element, which Inform supplies. The parameterized suites derive from this fixture, so each case
// starts with a new port, recorder and client.
class DisplayFixture : public testing::Test {
protected:
  // Replaces the client's real reply timeout. Tests that prove silence pump three times this, 240
  // ms, so that a timer left running would have expired by then.
  static constexpr int kShortTimeoutMs = 80;

  void SetUp() override {
    // The duration is static and so shared by all handlers in the process. It is set before the
    // client exists, and TearDown puts it back to 0 so that tests running later get their own
    // durations again.
    Hesk::Port::CTimeoutHandler::SetTestDuration(kShortTimeoutMs);
    client = std::make_unique<CUIProtocol>(port, finish);
  }
  void TearDown() override {
    // The client goes while port and finish, which it was built with, still exist; its destruction
    // also changes the port's handler entry.
    client.reset();
    Hesk::Port::CTimeoutHandler::SetTestDuration(0);
  }
  // Information reply with the given elements, delivered after RequestInfo.
  void Inform(const std::vector<std::vector<int32_t>>& elements) {
    // The request has to come first, because an information reply that reaches an idle client is
    // ignored. After Inform the port therefore holds one sent frame and the recorder one 'i' call,
    // and the counts in the tests include them.
    ASSERT_EQ(client->RequestInfo(), CUIProtocol::kSent);
    // Status 0 accepts, any other value used here refuses. The three numbers of an element become
    // first, second and third of the stored entry.
    port.Deliver(Replies::UIRpyInfo(0, elements));
    ASSERT_EQ(client->GetState(), CUIProtocol::kIdle);
  }
  // Needs at least one sent frame, as back() of an empty list is undefined.
  const Frame& LastSent() const { return port.GetSent().back(); }
  void Pump(int ms) { RunFor(ms, &port); }

  CFakePort port;
  CRecordingUIFinish finish;
  std::unique_ptr<CUIProtocol> client;
};

TEST_F(DisplayFixture, RegistersUnderSixAndStartsIdle) {
  EXPECT_EQ(port.GetHandler(6), client.get());
  EXPECT_EQ(client->GetState(), CUIProtocol::kIdle);
  EXPECT_EQ(client->GetDisplayCount(), 0u);
  client.reset();
  // The handler's entry falls back to the shared dummy, so a frame arriving for 6 after the
  // client's end still finds an object and no dangling pointer.
  EXPECT_EQ(port.GetHandler(6), Quor::Port::CProtocolDummy::Instance());
}

// One call and what it must leave behind at once: the complete frame, byte for byte, and the state
// before any reply has come.
struct SFrameCase {
  const char* behaviour;
  std::function<int(CUIProtocol&)> call;
  Frame frame;
  int32_t state;
};

// The case's name in test listings: stable, readable text instead of the bytes.
void PrintTo(const SFrameCase& c, std::ostream* os) { *os << c.behaviour; }

class DisplayFrames : public DisplayFixture, public testing::WithParamInterface<SFrameCase> {};

TEST_P(DisplayFrames, RequestGoesOutAsTheWorkedFrame) {
  // Texts and progress need a known element. Its second value 2 is what sets the flag in the
  // expected progress frame; with 0 or 1 there that byte would be 0.
  Inform({{0, 2, 3}});
  EXPECT_EQ(GetParam().call(*client), CUIProtocol::kSent) << GetParam().behaviour;
  EXPECT_EQ(LastSent(), GetParam().frame) << GetParam().behaviour;
  EXPECT_EQ(client->GetState(), GetParam().state) << GetParam().behaviour;
}

// The first three wait for a reply and so end in a state of their own, while progress and text end
// in idle. In the progress frame 0x32 is the 50 passed in; in the text frame 0x03 is the length
// and 0x41 0x42 0x43 are the letters. Cases are named by index because gtest allows no spaces in
// names, so inserting a row renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayFrames,
    testing::Values(SFrameCase{"begin",
                               [](CUIProtocol& c) { return c.RequestBegin(); },
                               {0xF0, 0x7D, 0x7F, 0x7F, 0x06, 0x01, 0x00, 0x5D, 0xF7},
                               CUIProtocol::kOpening},
                    SFrameCase{"end",
                               [](CUIProtocol& c) { return c.RequestEnd(); },
                               {0xF0, 0x7D, 0x7F, 0x7F, 0x06, 0x01, 0x02, 0x4D, 0xF7},
                               CUIProtocol::kClosing},
                    SFrameCase{"information",
                               [](CUIProtocol& c) { return c.RequestInfo(); },
                               {0xF0, 0x7D, 0x7F, 0x7F, 0x06, 0x01, 0x04, 0x7D, 0xF7},
                               CUIProtocol::kQuerying},
                    SFrameCase{"progress 50 on an element whose second value is 2",
                               [](CUIProtocol& c) { return c.ShowProgress(50); },
                               {0xF0, 0x7D, 0x7F, 0x7F, 0x06, 0x01, 0x07, 0x00, 0x01, 0x00, 0x32, 0x24, 0xF7},
                               CUIProtocol::kIdle},
                    SFrameCase{"text ABC",
                               [](CUIProtocol& c) { return c.ShowText("ABC"); },
                               {0xF0, 0x7D, 0x7F, 0x7F, 0x06, 0x01, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                                0x41, 0x42, 0x43, 0x17, 0xF7},
                               CUIProtocol::kIdle}),
    [](const testing::TestParamInfo<SFrameCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(DisplayFixture, TextsAndProgressBeforeTheInformationAreRefused) {
  EXPECT_EQ(client->ShowText("x"), CUIProtocol::kNoDisplay);
  EXPECT_EQ(client->ShowProgress(1), CUIProtocol::kNoDisplay);
  ASSERT_EQ(client->RequestInfo(), CUIProtocol::kSent);
  // No element is known here either, yet the answer changes from kNoDisplay to kNotIdle: the state
  // is checked before the elements.
  EXPECT_EQ(client->ShowText("x"), CUIProtocol::kNotIdle);
  EXPECT_EQ(client->ShowProgress(1), CUIProtocol::kNotIdle);
  EXPECT_EQ(client->RequestBegin(), CUIProtocol::kNotIdle);
  EXPECT_EQ(client->RequestInfo(), CUIProtocol::kNotIdle);
  // The one frame is the information request; a refused call sends nothing.
  EXPECT_EQ(port.GetSent().size(), 1u);
}

TEST_F(DisplayFixture, InstrumentWithoutDisplaysGetsNoTexts) {
  // An accepted reply with an empty list does return the client to idle, but leaves the display
  // count at 0, and that alone refuses what follows.
  Inform({});
  EXPECT_EQ(client->ShowText("x"), CUIProtocol::kNoDisplay);
  EXPECT_EQ(client->ShowProgress(1), CUIProtocol::kNoDisplay);
  EXPECT_EQ(port.GetSent().size(), 1u);
}

TEST_F(DisplayFixture, TextWhileBeginIsOutstandingIsRefused) {
  Inform({{0, 0, 0}});
  ASSERT_EQ(client->RequestBegin(), CUIProtocol::kSent);
  EXPECT_EQ(client->ShowText("x"), CUIProtocol::kNotIdle);
  // The two frames are Inform's request and the begin.
  EXPECT_EQ(port.GetSent().size(), 2u);
}

TEST_F(DisplayFixture, LongTextGoesOutAsItsFirst33Characters) {
  Inform({{0, 0, 0}});
  client->ShowText("0123456789012345678901234567890123456789");
  // Picks the text requests out of everything sent, so Inform's own request is not counted.
  const auto texts = SentRequests<Quor::Protocol::UI::CReqText>(port);
  ASSERT_EQ(texts.size(), 1u);
  // Seven bytes up to the one that tells the requests apart (index 6) and six zero bytes come
  // before this one. The text therefore starts at 14 and, with 33 characters, ends before 47; two
  // closing bytes make 49.
  EXPECT_EQ(LastSent()[13], 33);  // the length's low byte
  // The instrument keeps 32 of them (its receive field); the frame carries 33.
  EXPECT_EQ(LastSent().size(), 7u + 7u + 33u + 2u);
  EXPECT_EQ(std::string(LastSent().begin() + 14, LastSent().begin() + 47), "012345678901234567890123456789012");
}

TEST_F(DisplayFixture, CharactersOutsideSevenBitsAreSentAsQuestionMarks) {
  Inform({{0, 0, 0}});
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the B would become part of \xA9. The two escaped bytes are one character in UTF-8,
  // hence one question mark and not two.
  EXPECT_EQ(client->ShowText(wxString::FromUTF8("A\xC3\xA9"
                                                "B")),
            CUIProtocol::kSent);
  const auto texts = SentRequests<Quor::Protocol::UI::CReqText>(port);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "A?B");
}

// Pairs the second value of the reported element with the flag that each progress request must
// then carry.
struct SProgressFlagCase {
  int32_t second;
  int32_t flag;
};

void PrintTo(const SProgressFlagCase& c, std::ostream* os) { *os << "second value " << c.second; }

class DisplayProgressFlag : public DisplayFixture, public testing::WithParamInterface<SProgressFlagCase> {};

TEST_P(DisplayProgressFlag, FollowsTheElementsSecondValue) {
  Inform({{0, GetParam().second, 0}});
  // Two values are sent to show that the flag comes from the element and is the same for the first
  // and the following request.
  client->ShowProgress(10);
  client->ShowProgress(20);
  const auto values = SentRequests<Quor::Protocol::UI::CReqProgress>(port);
  ASSERT_EQ(values.size(), 2u);
  for (const SRequest& r : values) {
    EXPECT_EQ(r.param1, GetParam().flag);
  }
}

// 1 and 2 lie on either side of the change from 0 to 1; 100 shows that larger values keep the flag
// set.
INSTANTIATE_TEST_SUITE_P(Cases, DisplayProgressFlag,
                         testing::Values(SProgressFlagCase{0, 0}, SProgressFlagCase{1, 0}, SProgressFlagCase{2, 1},
                                         SProgressFlagCase{100, 1}));

TEST_F(DisplayFixture, ProgressValuesStayWithinZeroToHundred) {
  Inform({{0, 0, 0}});
  // A value out of range is not refused but moved to the nearer limit: 150 goes out as 100 and -5
  // as 0, both reported as sent.
  EXPECT_EQ(client->ShowProgress(150), CUIProtocol::kSent);
  EXPECT_EQ(client->ShowProgress(-5), CUIProtocol::kSent);
  const auto values = SentRequests<Quor::Protocol::UI::CReqProgress>(port);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].value, 100u);
  EXPECT_EQ(values[1].value, 0u);
}

TEST_F(DisplayFixture, InformationWithFiveEntriesStoresExactlyFive) {
  Inform({{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 5}, {4, 5, 6}});
  EXPECT_EQ(client->GetDisplayCount(), 5u);
  // The whole list makes one report, which carries the number of entries, not one report per
  // entry.
  ASSERT_EQ(finish.calls.size(), 1u);
  EXPECT_EQ(finish.calls[0].kind, 'i');
  EXPECT_FALSE(finish.calls[0].failed);
  EXPECT_EQ(finish.calls[0].count, 5);
  EXPECT_EQ(finish.entries, client->GetEntries());
  // The last entry is checked because a list cut short would lose it first, and its three
  // different numbers would reveal swapped fields.
  EXPECT_EQ(client->GetEntries()[4].first, 4u);
  EXPECT_EQ(client->GetEntries()[4].second, 5u);
  EXPECT_EQ(client->GetEntries()[4].third, 6u);
}

// ---- replies ------------------------------------------------------------------------------

struct SReplyCase {
  const char* behaviour;
  std::function<int(CUIProtocol&)> request;  // nullptr: none outstanding
  std::vector<Frame> replies;                // delivered in this order
  int32_t state;
  std::string calls;  // kinds and failed flags, e.g. "i0" or "b1"; empty: none
};

void PrintTo(const SReplyCase& c, std::ostream* os) { *os << c.behaviour; }

class DisplayReplies : public DisplayFixture, public testing::WithParamInterface<SReplyCase> {};

// Writes two characters per recorded call, in order, so that one comparison covers kind, failure
// flag, number and order of the reports: an accepted information followed by a refused begin would
// read "i0b1".
std::string Calls(const CRecordingUIFinish& finish) {
  std::string out;
  for (const auto& c : finish.calls) {
    out += c.kind;
    out += c.failed ? '1' : '0';
  }
  return out;
}

TEST_P(DisplayReplies, MovesTheStateAndReports) {
  if (GetParam().request) {
    // Begin and end go out here without Inform: unlike texts and progress, they need no known
    // element.
    ASSERT_EQ(GetParam().request(*client), CUIProtocol::kSent);
  }
  for (const auto& reply : GetParam().replies) {
    port.Deliver(reply);
  }
  // Read straight after the last delivery, without pumping the loop, so that the replies and not
  // the timeout account for the state.
  EXPECT_EQ(client->GetState(), GetParam().state) << GetParam().behaviour;
  EXPECT_EQ(Calls(finish), GetParam().calls) << GetParam().behaviour;
}

// UIAck(1, ...) answers begin and UIAck(3, ...) answers end; a second argument of 0 accepts.
// Refusals differ: begin returns to idle, end fails the client, information stays querying
// although it has been reported. A reply counts only if its request is still unanswered. With
// UIAck(1, 0) and then UIAck(1, 2), the first moves opening to idle and records "b0", and the
// second finds nothing open and records nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayReplies,
    testing::Values(
        SReplyCase{"accepted information",
                   [](CUIProtocol& c) { return c.RequestInfo(); },
                   {Replies::UIRpyInfo(0, {{0, 0, 0}})},
                   CUIProtocol::kIdle,
                   "i0"},
        SReplyCase{"refused information stays querying",
                   [](CUIProtocol& c) { return c.RequestInfo(); },
                   {Replies::UIRpyInfo(1, {{0, 0, 0}})},
                   CUIProtocol::kQuerying,
                   "i1"},
        SReplyCase{"accepted begin",
                   [](CUIProtocol& c) { return c.RequestBegin(); },
                   {Replies::UIAck(1, 0)},
                   CUIProtocol::kIdle,
                   "b0"},
        SReplyCase{"refused begin returns to idle",
                   [](CUIProtocol& c) { return c.RequestBegin(); },
                   {Replies::UIAck(1, 2)},
                   CUIProtocol::kIdle,
                   "b1"},
        SReplyCase{"accepted end",
                   [](CUIProtocol& c) { return c.RequestEnd(); },
                   {Replies::UIAck(3, 0)},
                   CUIProtocol::kIdle,
                   "e0"},
        SReplyCase{"refused end fails the client",
                   [](CUIProtocol& c) { return c.RequestEnd(); },
                   {Replies::UIAck(3, 1)},
                   CUIProtocol::kFailed,
                   "e1"},
        SReplyCase{"information after a refused one is dropped",
                   [](CUIProtocol& c) { return c.RequestInfo(); },
                   {Replies::UIRpyInfo(1, {{0, 0, 0}}), Replies::UIRpyInfo(0, {{0, 0, 0}})},
                   CUIProtocol::kQuerying,
                   "i1"},
        SReplyCase{"a second accepted information is dropped",
                   [](CUIProtocol& c) { return c.RequestInfo(); },
                   {Replies::UIRpyInfo(0, {{0, 0, 0}}), Replies::UIRpyInfo(0, {{0, 0, 0}, {1, 1, 1}})},
                   CUIProtocol::kIdle,
                   "i0"},
        SReplyCase{"a second begin acknowledgement is dropped",
                   [](CUIProtocol& c) { return c.RequestBegin(); },
                   {Replies::UIAck(1, 0), Replies::UIAck(1, 2)},
                   CUIProtocol::kIdle,
                   "b0"},
        SReplyCase{"an end acknowledgement after a refused one is dropped",
                   [](CUIProtocol& c) { return c.RequestEnd(); },
                   {Replies::UIAck(3, 1), Replies::UIAck(3, 0)},
                   CUIProtocol::kFailed,
                   "e1"},
        SReplyCase{
            "information while idle is ignored", nullptr, {Replies::UIRpyInfo(0, {{0, 0, 0}})}, CUIProtocol::kIdle, ""},
        SReplyCase{"begin acknowledgement while querying is ignored",
                   [](CUIProtocol& c) { return c.RequestInfo(); },
                   {Replies::UIAck(1, 0)},
                   CUIProtocol::kQuerying,
                   ""},
        SReplyCase{"end acknowledgement while opening is ignored",
                   [](CUIProtocol& c) { return c.RequestBegin(); },
                   {Replies::UIAck(3, 0)},
                   CUIProtocol::kOpening,
                   ""}),
    [](const testing::TestParamInfo<SReplyCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(DisplayFixture, StrayReplyLeavesTheOutstandingTimeoutRunning) {
  ASSERT_EQ(client->RequestBegin(), CUIProtocol::kSent);
  port.Deliver(Replies::UIAck(3, 0));
  ASSERT_EQ(client->GetState(), CUIProtocol::kOpening);
  // If the stray acknowledgement had stopped the timer, no report would come and this would run
  // into its limit. The 3000 ms are only that limit; the timeout itself takes 80.
  ASSERT_TRUE(RunUntil([&] { return !finish.calls.empty(); }, 3000, &port));
  EXPECT_EQ(Calls(finish), "b1");
  EXPECT_EQ(client->GetState(), CUIProtocol::kFailed);
}

struct STimeoutCase {
  const char* behaviour;
  std::function<int(CUIProtocol&)> request;
  std::string calls;
};

void PrintTo(const STimeoutCase& c, std::ostream* os) { *os << c.behaviour; }

class DisplayTimeouts : public DisplayFixture, public testing::WithParamInterface<STimeoutCase> {};

TEST_P(DisplayTimeouts, UnansweredRequestIsReportedAsFailed) {
  ASSERT_EQ(GetParam().request(*client), CUIProtocol::kSent);
  ASSERT_TRUE(RunUntil([&] { return !finish.calls.empty(); }, 3000, &port)) << GetParam().behaviour;
  EXPECT_EQ(Calls(finish), GetParam().calls) << GetParam().behaviour;
  EXPECT_EQ(client->GetState(), CUIProtocol::kFailed);
  // Failed is final: everything is refused, and a late reply changes nothing.
  EXPECT_EQ(client->RequestInfo(), CUIProtocol::kNotIdle);
  EXPECT_EQ(client->ShowProgress(1), CUIProtocol::kNotIdle);
  // One late reply of each kind, so that whichever request the case sent, its matching answer is
  // among them.
  port.Deliver(Replies::UIAck(1, 0));
  port.Deliver(Replies::UIAck(3, 0));
  port.Deliver(Replies::UIRpyInfo(0, {}));
  EXPECT_EQ(Calls(finish), GetParam().calls);
  // Gives a timer that was armed again time to expire, which would show as a second call.
  Pump(3 * kShortTimeoutMs);
  EXPECT_EQ(finish.calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayTimeouts,
                         testing::Values(STimeoutCase{"information", [](CUIProtocol& c) { return c.RequestInfo(); },
                                                      "i1"},
                                         STimeoutCase{"begin", [](CUIProtocol& c) { return c.RequestBegin(); }, "b1"},
                                         STimeoutCase{"end", [](CUIProtocol& c) { return c.RequestEnd(); }, "e1"}));

TEST_F(DisplayFixture, ErrorAfterARefusedInformationFailsTheClientWithoutASecondReport) {
  ASSERT_EQ(client->RequestInfo(), CUIProtocol::kSent);
  // A refusal leaves the client querying with its report already made. The error that follows may
  // therefore change the state but must not add another "i1".
  port.Deliver(Replies::UIRpyInfo(1, {}));
  ASSERT_EQ(Calls(finish), "i1");
  int status = 2;
  client->OnError(status);
  EXPECT_EQ(client->GetState(), CUIProtocol::kFailed);
  EXPECT_EQ(Calls(finish), "i1") << "the information request has had its one report";
}

TEST_F(DisplayFixture, ErrorWhileARequestIsOutstandingReportsItAsFailed) {
  int status = 2;
  // Without an open request an error is ignored and the client stays usable, as the begin sent
  // next shows.
  client->OnError(status);
  EXPECT_EQ(client->GetState(), CUIProtocol::kIdle);  // nothing outstanding: nothing happens
  ASSERT_EQ(client->RequestBegin(), CUIProtocol::kSent);
  client->OnError(status);
  EXPECT_EQ(client->GetState(), CUIProtocol::kFailed);
  EXPECT_EQ(Calls(finish), "b1");
  // The error has already reported the begin, so its timeout must not report it once more.
  Pump(3 * kShortTimeoutMs);
  EXPECT_EQ(finish.calls.size(), 1u);
}

}  // namespace
