// The MIDI trace of --trace FILE: the line of one buffer from worked byte strings, and the file
// a whole update against the simulated instrument leaves, read back line by line: every
// request answered by its reply in order, the names those of the bytes, and the image itself
// recovered from the traced data requests.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/os_image.h"
#include "hesk/port/timeout_handler.h"
#include "quor/port/checksum.h"
#include "quor/port/msg_buffer.h"
#include "quor/port/packed7.h"
#include "quor/protocol/ctrl/ctrl_messages.h"
#include "quor/protocol/it/it_messages.h"
#include "quor/protocol/ui/ui_messages.h"
#include "run/midi_trace.h"
#include "tests/engine/support/test_app.h"
#include "tests/support/sim_rig.h"

namespace {

namespace Ctrl = Quor::Protocol::Ctrl;
namespace IT = Quor::Protocol::IT;
namespace UI = Quor::Protocol::UI;
using Sim::ERequestKind;

// Takes hex pairs separated by blanks: "F0 7D" becomes the two bytes 0xF0 and 0x7D. Leading blanks
// are skipped, which ParseLine relies on when it passes its captured bytes.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  std::istringstream in(hex);
  std::string pair;
  while (in >> pair) bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  return bytes;
}

// A total of 0 means that the bytes given are the whole buffer. Any other value plays a buffer
// longer than the part handed over, as when only its first bytes were kept.
std::string Line(uint64_t micros, ETraceDirection direction, const std::vector<uint8_t>& bytes, uint32_t total = 0) {
  char line[kMaxTraceLine];
  const uint32_t shown = static_cast<uint32_t>(bytes.size());
  const size_t length =
      FormatTraceLine(line, sizeof line, micros, direction, bytes.data(), shown, total == 0 ? shown : total);
  // The returned length must leave out the closing zero, and no zero may stand earlier in the
  // line.
  EXPECT_EQ(length, std::string(line).size());
  return std::string(line, length);
}

struct SLineCase {
  const char* behaviour;
  uint64_t micros;
  ETraceDirection direction;
  const char* bytes;
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// the raw bytes of the struct.
void PrintTo(const SLineCase& c, std::ostream* os) { *os << c.behaviour; }

class TraceLine : public testing::TestWithParam<SLineCase> {};

TEST_P(TraceLine, NamesTheBytesAsThePortTakesThem) {
  const SLineCase& c = GetParam();
  EXPECT_EQ(Line(c.micros, c.direction, Bytes(c.bytes)), c.expected);
}

constexpr ETraceDirection kSend = ETraceDirection::kSent;
constexpr ETraceDirection kRecv = ETraceDirection::kReceived;

// In these frames byte 4 is the protocol, byte 5 its version, byte 6 the message id, and the check
// byte stands just before F7. The time is in microseconds, printed as seconds with six decimals:
// 4211 gives 0.004211. The value 12345678901 does not fit in 32 bits, so it also shows that the
// time is kept in 64.
INSTANTIATE_TEST_SUITE_P(
    WorkedFrames, TraceLine,
    testing::Values(
        SLineCase{"control query sent", 4211, kSend, "F0 7D 7F 7F 07 00 00 5F F7",
                  "0.004211 send F0 7D 7F 7F 07 00 00 5F F7 | control CQryVersion\n"},
        SLineCase{"image transfer query sent", 1500000, kSend, "F0 7D 7F 7F 02 01 00 33 F7",
                  "1.500000 send F0 7D 7F 7F 02 01 00 33 F7 | transfer CQryInfo\n"},
        SLineCase{"image transfer acknowledgement received", 12345678901, kRecv, "F0 7D 7F 7F 02 01 05 00 00 00 6A F7",
                  "12345.678901 recv F0 7D 7F 7F 02 01 05 00 00 00 6A F7 | transfer CAckXfrData\n"},
        SLineCase{"display acknowledgement received", 0, kRecv, "F0 7D 7F 7F 06 01 01 00 00 00 00 52 F7",
                  "0.000000 recv F0 7D 7F 7F 06 01 01 00 00 00 00 52 F7 | display CAckBegin\n"},
        SLineCase{"display progress sent", 999999, kSend, "F0 7D 7F 7F 06 01 07 00 01 00 32 24 F7",
                  "0.999999 send F0 7D 7F 7F 06 01 07 00 01 00 32 24 F7 | display CReqProgress\n"},
        SLineCase{"another maker's System Exclusive", 7, kRecv, "F0 43 10 4C 00 00 7E 00 F7",
                  "0.000007 recv F0 43 10 4C 00 00 7E 00 F7 | not ours\n"},
        SLineCase{"a note-on", 731004, kRecv, "90 3C 64", "0.731004 recv 90 3C 64 | not ours\n"},
        SLineCase{"a buffer shorter than any frame", 8, kRecv, "F0 7D 7F F7", "0.000008 recv F0 7D 7F F7 | not ours\n"},
        SLineCase{"a wrong checksum byte", 9, kRecv, "F0 7D 7F 7F 07 00 00 5E F7",
                  "0.000009 recv F0 7D 7F 7F 07 00 00 5E F7 | not ours (bad checksum)\n"},
        SLineCase{"a protocol this system does not speak", 10, kRecv, "F0 7D 7F 7F 03 00 00 31 F7",
                  "0.000010 recv F0 7D 7F 7F 03 00 00 31 F7 | not ours (unknown protocol)\n"},
        SLineCase{"a control frame of version 1", 11, kRecv, "F0 7D 7F 7F 07 01 00 46 F7",
                  "0.000011 recv F0 7D 7F 7F 07 01 00 46 F7 | not ours (unknown version)\n"},
        SLineCase{"an image transfer frame of version 3", 12, kRecv, "F0 7D 7F 7F 02 03 00 00 F7",
                  "0.000012 recv F0 7D 7F 7F 02 03 00 00 F7 | not ours (unknown version)\n"},
        SLineCase{"a control message id 42", 13, kRecv, "F0 7D 7F 7F 07 00 2A 1D F7",
                  "0.000013 recv F0 7D 7F 7F 07 00 2A 1D F7 | not ours (unknown message)\n"},
        SLineCase{"a display message id 8", 14, kRecv, "F0 7D 7F 7F 06 01 08 1D F7",
                  "0.000014 recv F0 7D 7F 7F 06 01 08 1D F7 | not ours (unknown message)\n"}));

TEST(TraceLineLimits, ABufferLongerThanTracedShowsItsFirstBytesAndItsLength) {
  // Eight bytes are given out of a claimed 5000. They begin like a control query, but the frame is
  // incomplete, so the line says "not ours" and names no message.
  EXPECT_EQ(Line(1, kRecv, Bytes("F0 7D 7F 7F 07 00 00 5F"), 5000),
            "0.000001 recv F0 7D 7F 7F 07 00 00 5F ... (5000 bytes in all) | not ours\n");
}

TEST(TraceLineLimits, ASmallCapacityCutsTheLineInsideIt) {
  const std::vector<uint8_t> frame = Bytes("F0 7D 7F 7F 07 00 00 5F F7");
  char line[24];
  // Filled with a non-zero byte so that the closing zero found later must have been written by the
  // call.
  std::memset(line, 'x', sizeof line);
  const size_t length = FormatTraceLine(line, sizeof line, 4211, kSend, frame.data(), 9, 9);
  // Of the 24 bytes one is for the closing zero. The other 23 hold the 22 characters up to "7F"
  // and the newline, which is kept even when the line is cut.
  ASSERT_EQ(length, sizeof line - 1);
  EXPECT_EQ(std::string(line), "0.004211 send F0 7D 7F\n");
}

TEST(TraceFile, AFileThatCannotBeWrittenIsRefusedWithItsReason) {
  wxString error;
  EXPECT_EQ(CMidiTrace::Open("/no such folder/trace.txt", "midi_trace_test", error), nullptr);
  EXPECT_TRUE(error.StartsWith("cannot write the MIDI trace to '/no such folder/trace.txt': ")) << error;
  // The system's reason differs between platforms, so the test only asks that some text follows
  // the prefix.
  EXPECT_GT(error.size(), std::string("cannot write the MIDI trace to '/no such folder/trace.txt': ").size());
}

// One line of a trace file, read back.
struct STraced {
  double seconds = 0;
  bool sent = false;
  std::vector<uint8_t> bytes;
  std::string protocol;
  std::string message;
};

// Accepts only a complete line with a protocol word and a message word. A shortened buffer with
// "..." or a verdict with a reason in parentheses does not match. A bare "not ours" does match, as
// protocol "not" and message "ours", and is caught later because KnownMessages has no such name.
bool ParseLine(const std::string& line, STraced& traced) {
  // Static so that the expression is compiled once and not for each line of the trace.
  static const std::regex form(R"(^(\d+\.\d{6}) (send|recv)((?: [0-9A-F]{2})+) \| (\w+) (\w+)$)");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return false;
  traced.seconds = std::stod(m[1]);
  traced.sent = m[2] == "send";
  traced.bytes = Bytes(m[3]);
  traced.protocol = m[4];
  traced.message = m[5];
  return true;
}

// The reply a request waits for: a query's CRpy, a request's CAck; none for the three that
// the instrument does not answer.
std::string ReplyTo(const std::string& request) {
  // This has to come before the CReq rule below, which would otherwise make the test wait for
  // replies such as CAckReboot and fail at the next request. By the other rules CQryInfo becomes
  // CRpyInfo and CReqErase becomes CAckErase.
  if (request == "CReqReboot" || request == "CReqText" || request == "CReqProgress") return "";
  if (request.rfind("CQry", 0) == 0) return "CRpy" + request.substr(4);
  if (request.rfind("CReq", 0) == 0) return "CAck" + request.substr(4);
  return "";
}

// The protocol number and message id each name stands for, from the message classes.
struct SIds {
  int protocol;
  int msgId;
};

// The key holds the protocol word as well, because names such as CQryInfo occur in both the
// transfer and the display protocol with ids of their own.
const std::map<std::string, SIds>& KnownMessages() {
  // One static map returned by reference: the caller compares find() from one call with end() from
  // another, which is valid only when both come from the same map.
  static const std::map<std::string, SIds> known = {
      {"control CQryVersion", {Ctrl::kCtrlProtocolId, Ctrl::CQryVersion::kMsgId}},
      {"control CRpyVersion", {Ctrl::kCtrlProtocolId, Ctrl::CRpyVersion::kMsgId}},
      {"control CQryVersionSpec", {Ctrl::kCtrlProtocolId, Ctrl::CQryVersionSpec::kMsgId}},
      {"control CRpyVersionSpec", {Ctrl::kCtrlProtocolId, Ctrl::CRpyVersionSpec::kMsgId}},
      {"control CQryProtocol", {Ctrl::kCtrlProtocolId, Ctrl::CQryProtocol::kMsgId}},
      {"control CRpyProtocol", {Ctrl::kCtrlProtocolId, Ctrl::CRpyProtocol::kMsgId}},
      {"control CReqReboot", {Ctrl::kCtrlProtocolId, Ctrl::CReqReboot::kMsgId}},
      {"transfer CQryInfo", {IT::kITProtocolId, IT::CQryInfo::kMsgId}},
      {"transfer CRpyInfo", {IT::kITProtocolId, IT::CRpyInfo::kMsgId}},
      {"transfer CReqErase", {IT::kITProtocolId, IT::CReqErase::kMsgId}},
      {"transfer CAckErase", {IT::kITProtocolId, IT::CAckErase::kMsgId}},
      {"transfer CReqXfrBegin", {IT::kITProtocolId, IT::CReqXfrBegin::kMsgId}},
      {"transfer CAckXfrBegin", {IT::kITProtocolId, IT::CAckXfrBegin::kMsgId}},
      {"transfer CReqXfrData", {IT::kITProtocolId, IT::CReqXfrData::kMsgId}},
      {"transfer CAckXfrData", {IT::kITProtocolId, IT::CAckXfrData::kMsgId}},
      {"transfer CReqXfrEnd", {IT::kITProtocolId, IT::CReqXfrEnd::kMsgId}},
      {"transfer CAckXfrEnd", {IT::kITProtocolId, IT::CAckXfrEnd::kMsgId}},
      {"display CQryInfo", {UI::kUIProtocolId, UI::CQryInfo::kMsgId}},
      {"display CRpyInfo", {UI::kUIProtocolId, UI::CRpyInfo::kMsgId}},
      {"display CReqBegin", {UI::kUIProtocolId, UI::CReqBegin::kMsgId}},
      {"display CAckBegin", {UI::kUIProtocolId, UI::CAckBegin::kMsgId}},
      {"display CReqEnd", {UI::kUIProtocolId, UI::CReqEnd::kMsgId}},
      {"display CAckEnd", {UI::kUIProtocolId, UI::CAckEnd::kMsgId}},
      {"display CReqText", {UI::kUIProtocolId, UI::CReqText::kMsgId}},
      {"display CReqProgress", {UI::kUIProtocolId, UI::CReqProgress::kMsgId}},
  };
  return known;
}

// Lines come back without their newline. A file that cannot be opened gives an empty list, not an
// error, so callers must check what they got.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TraceOfAnUpdate : public testing::Test {
protected:
  // The setting is static and outlives the test, so TearDown sets it back to 0 for whatever runs
  // next in the process.
  void SetUp() override { Hesk::Port::CTimeoutHandler::SetTestDuration(600); }
  void TearDown() override { Hesk::Port::CTimeoutHandler::SetTestDuration(0); }

  // The reboot and the erase are shorter than the simulator's defaults of 300 and 250 ms, which
  // keeps a whole update quick.
  static Sim::CSimConfig Config() {
    Sim::CSimConfig config;
    config.rebootDelayMs = 100;
    config.eraseTimeMs = 5;
    return config;
  }

  // Connects and updates with the port traced; the trace file's lines once it is closed.
  static std::vector<std::string> TracedUpdate(CSimRig& rig, const std::string& path) {
    wxString error;
    std::unique_ptr<CMidiTrace> trace = CMidiTrace::Open(path, "midi_trace_test", error);
    EXPECT_NE(trace, nullptr) << error;
    // The expectation above does not stop the function, and a fatal assertion cannot be used where
    // a value is returned, so a null trace has to be left here before it is dereferenced.
    if (!trace) return {};
    // The port gets a plain pointer while this function keeps ownership. It is set before Connect
    // so that the very first queries are in the file too.
    rig.Port().SetTrace(trace.get());
    EXPECT_TRUE(rig.Engine().LoadImage(rig.Image().GetImageData(), rig.Image().GetImageSize()));
    EXPECT_TRUE(rig.Connect(30000));
    // This is expected to be true for the damaged-reply test as well, whose update ends with an
    // error status. It does not mean success, so each caller checks the status itself.
    EXPECT_TRUE(rig.Update(30000));
    // The port must let go of the trace before it is destroyed, or it would be left with a
    // dangling pointer.
    rig.Port().SetTrace(nullptr);
    trace.reset();  // writes the rest and closes the file
    std::vector<std::string> lines = ReadLines(path);
    std::remove(path.c_str());
    return lines;
  }
};

// Replays the trace line by line against three references: the message classes for the names, the
// image for the data, and the simulated instrument's own counters for the number of requests.
TEST_F(TraceOfAnUpdate, ListsEveryRequestAndItsReplyInOrderAndHoldsTheImage) {
  CSimRig rig(Config(), "Trelm Drum traced");
  ASSERT_TRUE(rig.HasStream());
  const std::vector<std::string> lines = TracedUpdate(rig, testing::TempDir() + "midi_trace_update.txt");
  ASSERT_EQ(rig.Progress().status, "Update completed successfully.");
  // The least that makes sense is the opening line, one message and the closing line. This also
  // guards front() and back() below.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().rfind("# midi_trace_test, MIDI trace opened ", 0), 0u) << lines.front();
  EXPECT_EQ(lines.back().rfind("# end of trace after ", 0), 0u) << lines.back();

  // A second reading of the same image bytes, used to look up which section a traced address
  // belongs to.
  const COSImage image(rig.Image().GetImageData(), rig.Image().GetImageSize());
  std::map<std::string, uint32_t> sent;        // requests by name
  std::map<std::string, std::string> awaited;  // per protocol: the reply its request waits for
  size_t replies = 0;
  double last = 0;
  const uint8_t* section = nullptr;  // the image section being written, and how far
  uint32_t sectionSize = 0, written = 0, sectionsWritten = 0;
  // Starts at 1 and stops one short of the end to leave out the opening and closing lines.
  // Messages print i + 1, the line's number in the file.
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    STraced t;
    ASSERT_TRUE(ParseLine(lines[i], t)) << "line " << i + 1 << ": " << lines[i];
    const std::string where = "line " + std::to_string(i + 1) + ": " + lines[i];
    // Equal times are allowed, since two messages may fall in the same microsecond.
    EXPECT_GE(t.seconds, last) << where;
    last = t.seconds;

    // The bytes are one whole frame of this maker, and the name is that of its numbers.
    const std::vector<uint8_t>& b = t.bytes;
    // Nine bytes is a frame without payload: seven up to the message id, then the check byte and
    // F7. Stopping here keeps the fixed indexes below inside the vector.
    ASSERT_GE(b.size(), 9u) << where;
    EXPECT_EQ(b.front(), 0xF0) << where;
    EXPECT_EQ(b.back(), 0xF7) << where;
    EXPECT_EQ(b[1], 0x7D) << where;
    // The check covers everything before the check byte, F0 included. For a nine-byte frame that
    // is the first 7 bytes, compared with b[7].
    EXPECT_EQ(b[b.size() - 2], Quor::Port::FrameCheck(b.data(), static_cast<uint32_t>(b.size() - 2))) << where;
    const auto known = KnownMessages().find(t.protocol + " " + t.message);
    ASSERT_NE(known, KnownMessages().end()) << where;
    EXPECT_EQ(b[4], known->second.protocol) << where;
    EXPECT_EQ(b[6], known->second.msgId) << where;

    // Per protocol one request at a time, answered by its own reply before the next.
    std::string& waiting = awaited[t.protocol];
    if (t.sent) {
      // The map creates an empty string for a protocol seen for the first time, so its first
      // request passes.
      EXPECT_EQ(waiting, "") << where << ": sent while " << waiting << " was awaited";
      // Stays empty for the three requests without a reply, so another request may follow at once.
      waiting = ReplyTo(t.message);
      ++sent[t.message];
    } else {
      // A reply nobody asked for fails here as well, because waiting is then empty.
      EXPECT_EQ(t.message, waiting) << where;
      waiting.clear();
      ++replies;
    }

    // The data requests, decoded, are the image's sections byte for byte.
    std::vector<uint8_t> copy = b;
    // The buffer class counts in bits, hence the factor of 8. It works on a copy because the
    // traced bytes are const here.
    Quor::Port::CMsgBuffer frame(copy.data(), static_cast<uint32_t>(copy.size() * 8));
    // Skips the seven header bytes, 56 bits, so that the next read starts at the first payload
    // field.
    frame.SetBitPos(7 * 8);
    if (t.sent && t.message == "CReqXfrBegin") {
      // Reading moves the position along, so these two 16-bit fields must be read, though their
      // values are not used, to reach the address and the size.
      Quor::Port::ReadPacked16(frame);
      Quor::Port::ReadPacked16(frame);
      const uint32_t address = Quor::Port::ReadPacked32(frame);
      sectionSize = Quor::Port::ReadPacked32(frame);
      // Cleared first so that an address matching no section is reported below, and is not checked
      // against the section before it.
      section = nullptr;
      written = 0;
      for (int index = 0; index < 4; ++index) {
        const uint32_t type = image.GetSectionType(index);
        if (image.IsSectionUsed(index) && image.GetAddress(type) == address) section = image.GetSectionData(type);
      }
      ASSERT_NE(section, nullptr) << where << ": no section at that address";
    } else if (t.sent && t.message == "CReqXfrData") {
      ASSERT_NE(section, nullptr) << where;
      // The length counts decoded bytes, which is why it can be added to written and compared with
      // the section's size.
      const uint32_t length = Quor::Port::ReadPacked32(frame);
      const uint8_t* data = Quor::Port::ReadPackedBytes(frame, length, true);
      ASSERT_NE(data, nullptr) << where;
      // Checked before the comparison, which would otherwise read past the size announced for the
      // section.
      ASSERT_LE(written + length, sectionSize) << where;
      EXPECT_EQ(std::vector<uint8_t>(data, data + length),
                std::vector<uint8_t>(section + written, section + written + length))
          << where;
      written += length;
    } else if (t.sent && t.message == "CReqXfrEnd") {
      // Together with the comparison of each block this shows that the section arrived whole: no
      // byte differs and none is left out at the end.
      EXPECT_EQ(written, sectionSize) << where;
      ++sectionsWritten;
    }
  }
  // Inside the loop a missing reply is noticed only at the protocol's next request, so the last
  // request of each protocol needs this check.
  for (const auto& protocol : awaited) EXPECT_EQ(protocol.second, "") << protocol.first << " left unanswered";
  EXPECT_EQ(sectionsWritten, 2u);

  // The instrument counted the same requests.
  auto count = [&rig](ERequestKind kind) {
    return rig.Runner().WithCore([kind](Sim::CSimCore& core) { return core.GetRequestCount(kind); });
  };
  // The counts are kept by message name without the protocol. That works for the names used here
  // because each belongs to one protocol only; CQryInfo would add up two.
  EXPECT_EQ(sent["CReqXfrData"], count(ERequestKind::kXfrData));
  EXPECT_EQ(sent["CReqErase"], count(ERequestKind::kErase));
  EXPECT_EQ(sent["CReqReboot"], count(ERequestKind::kReboot));
  EXPECT_EQ(sent["CQryVersion"], count(ERequestKind::kVersion));
  EXPECT_EQ(sent["CReqProgress"], count(ERequestKind::kUiProgress));
  // Every data request has its reply, and the queries and other requests are answered too, so
  // there must be more replies than data requests.
  EXPECT_GT(replies, sent["CReqXfrData"]);
}

// What support looks for: the reply damaged on the way is there, named, right after its request.
TEST_F(TraceOfAnUpdate, ShowsADamagedReplyAsNotOursAfterItsRequest) {
  Sim::CSimConfig config = Config();
  Sim::SFaultRule spoil;
  spoil.action = Sim::EFaultAction::kBadChecksum;
  spoil.kind = ERequestKind::kXfrData;
  // Only the reply to the fifth data request is damaged, so four blocks go through normally first.
  spoil.nth = 5;
  config.faults.push_back(spoil);
  CSimRig rig(config, "Trelm Drum traced fault");
  ASSERT_TRUE(rig.HasStream());
  const std::vector<std::string> lines = TracedUpdate(rig, testing::TempDir() + "midi_trace_fault.txt");
  ASSERT_EQ(rig.Progress().status, "ERROR: Timeout: No reply from synth");

  std::vector<std::string> transfer;  // the image transfer's lines and the damaged one, in order
  for (const std::string& line : lines) {
    // A damaged reply is listed without a protocol word, so it has to be picked by its verdict.
    // The time is cut off, which leaves the direction at the start of each entry.
    if (line.find(" | transfer ") != std::string::npos || line.find(" | not ours") != std::string::npos)
      transfer.push_back(line.substr(line.find(' ') + 1));
  }
  size_t damaged = 0;
  for (size_t i = 0; i < transfer.size(); ++i) {
    if (transfer[i].find("not ours") == std::string::npos) continue;
    ++damaged;
    // The bytes still show an acknowledgement of a data request, protocol 2 and message id 5,
    // although the line does not name it.
    EXPECT_EQ(transfer[i].rfind("recv F0 7D 7F 7F 02 01 05 ", 0), 0u) << transfer[i];
    EXPECT_NE(transfer[i].find(" | not ours (bad checksum)"), std::string::npos) << transfer[i];
    // Guards the index i - 1 below.
    ASSERT_GT(i, 0u);
    EXPECT_NE(transfer[i - 1].find("send "), std::string::npos) << transfer[i - 1];
    EXPECT_NE(transfer[i - 1].find(" | transfer CReqXfrData"), std::string::npos) << transfer[i - 1];
    // Nothing of the transfer after it: the client waited for the reply until its timeout.
    EXPECT_EQ(i + 1, transfer.size()) << transfer.back();
  }
  EXPECT_EQ(damaged, 1u);
  size_t blocks = 0;
  for (const std::string& line : transfer) blocks += line.find(" | transfer CReqXfrData") != std::string::npos;
  // Four blocks that were answered and the fifth that was not: a sixth would mean that the client
  // had sent the block again or gone on without its reply.
  EXPECT_EQ(blocks, 5u);
}

}  // namespace

// Timers and posted MIDI input need the console event loop of the update tests.
int main(int argc, char** argv) { return RunUpdateTests(argc, argv); }
