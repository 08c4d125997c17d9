// The link's timing: a 31,250-baud DIN link, each direction on its own, and the processing
// delay per request; the core stamps each reply with the moment it is due at the host.

#include <gtest/gtest.h>

#include <vector>

#include "sim/link_pacer.h"
#include "sim/sim_core.h"
#include "tests/sim/tool_side.h"

namespace {

TEST(LinkPacer, EachDirectionIsAWireOfItsOwn) {
  struct SStep {
    bool in;  // host to instrument, else back
    int64_t at;
    size_t length;
    int64_t expected;
    const char* name;
  };
  const std::vector<SStep> steps = {
      {true, 0, 9, 9 * 320, "9 bytes take 2,880 us"},
      {true, 0, 9, 18 * 320, "a second frame waits for the first to leave"},
      {false, 1000, 27, 1000 + 27 * 320, "the way back is free"},
      {true, 100000, 12, 100000 + 12 * 320, "an idle wire starts at once"},
      {false, 1000, 12, 1000 + 39 * 320, "a reply waits for the previous reply"},
  };
  Sim::CLinkPacer din(Sim::CLinkPacer::kDinUsPerByte);
  for (const SStep& s : steps)
    EXPECT_EQ(s.in ? din.Arrive(s.at, s.length) : din.Depart(s.at, s.length), s.expected) << s.name;

  Sim::CLinkPacer instant;
  EXPECT_EQ(instant.Arrive(5, 1000), 5);
  EXPECT_EQ(instant.Depart(7, 1000), 7);
}

struct SDue {
  Sim::ELink link;
  uint32_t processingUs;
  std::vector<int64_t> expected;  // due times of the replies to two back-to-back CQryVersion
};

TEST(LinkPacer, RepliesAreDueWhenTheWireAndTheProcessingAllowIt) {
  // CQryVersion is 9 bytes, CRpyVersion 27.
  const std::vector<SDue> cases = {
      {Sim::ELink::kInstant, 0, {0, 0}},
      {Sim::ELink::kInstant, 1500, {1500, 1500}},
      {Sim::ELink::kDin, 0, {11520, 20160}},     // in at 2,880 and 5,760; out 8,640 each
      {Sim::ELink::kDin, 1000, {12520, 21160}},  // the second reply waits for the first
  };
  for (const SDue& c : cases) {
    Sim::CSimConfig config;
    config.link = c.link;
    config.processingDelayUs = c.processingUs;
    Sim::CManualClock clock;
    Sim::CSimCore core(config, clock);
    std::vector<int64_t> due;
    core.SetReplySink([&](const uint8_t*, size_t length, int64_t at) {
      EXPECT_EQ(length, 27u);
      due.push_back(at);
    });
    SimTest::CToolSide tool;
    const SimTest::Frame q = tool.QryVersion();
    core.Feed(q.data(), q.size());
    core.Feed(q.data(), q.size());
    EXPECT_EQ(due, c.expected) << "link " << static_cast<int>(c.link) << ", processing " << c.processingUs;
  }
}

TEST(LinkPacer, AFullDataBlockTakesItsWireTimeBothWays) {
  // A 128-byte CReqXfrData and its 12-byte acknowledgement: 140 bytes, 44.8 ms per block.
  Sim::CSimConfig config;
  config.link = Sim::ELink::kDin;
  config.startMode = Sim::EMode::kUpdate;
  Sim::CManualClock clock;
  Sim::CSimCore core(config, clock);
  int64_t due = -1;
  core.SetReplySink([&](const uint8_t*, size_t, int64_t at) { due = at; });
  SimTest::CToolSide tool;
  const uint8_t data[99] = {};
  const SimTest::Frame request = tool.ReqXfrData(data, 99);
  ASSERT_EQ(request.size(), 128u);
  core.Feed(request.data(), request.size());
  EXPECT_EQ(due, (128 + 12) * 320);
}

}  // namespace
