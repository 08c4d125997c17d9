#pragma once
// A scripted tool for the simulator's tests: it walks the road of one update the way the OS
// update tool does, request by request, against a simulator core on a manual clock, and stops
// at the first thing the tool would stop at, saying what it was.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_clock.h"
#include "sim/sim_core.h"
#include "sim/sim_image.h"
#include "tests/sim/tool_side.h"

namespace SimTest {

struct SRoadResult {
  std::string outcome;                  // "ok", or what stopped the road
  uint16_t osVersion = 0, osBuild = 0;  // read at start (0xFFFF: cannot tell)
  uint16_t bootVersion = 0, bootBuild = 0;
  bool rebootedIntoUpdate = false;
  bool usedDisplay = false;
  uint16_t finalVersion = 0, finalBuild = 0;  // reported after the restart
  int dataBlocks = 0;
  int erases = 0;
};

class CScriptedTool {
public:
  static constexpr int64_t kRebootWaitUs = 500 * 1000;
  static constexpr uint32_t kBlockSize = 99;

  CScriptedTool(Sim::CSimCore& core, Sim::CManualClock& clock);

  // Sends one frame and collects the replies that it caused; the clock then stands at the
  // moment the last of them is due (it stays put when nothing came).
  std::vector<Frame> Exchange(const Frame& request);
  // One request that expects one reply of that protocol and message id: "" when it came and
  // decoded, else what went wrong ("no reply to ...", "rejected reply to ...", "... in reply to ...").
  std::string Ask(const Frame& request, const std::string& what, int protocol, int msgId, SReply& reply);

  // The whole road: version reading, reboot into update mode, protocols, display, memory
  // information, erase and transfer of every section, restart, verification.
  SRoadResult RunUpdate(const Sim::CSimImage& image);

  CToolSide& Tool() { return m_tool; }

  // RunUpdate leaves this erase block out, as a tool that miscounts its blocks would.
  uint32_t skipEraseBlock = UINT32_MAX;

private:
  Sim::CSimCore& m_core;
  Sim::CManualClock& m_clock;
  CToolSide m_tool;
  std::vector<std::pair<Frame, int64_t>> m_replies;
};

// A simulator core on a manual clock, its log kept, and a scripted tool in front of it.
struct CCoreFixture : ::testing::Test {
  Sim::CManualClock clock;
  std::vector<std::string> log;
  std::unique_ptr<Sim::CSimCore> core;
  std::unique_ptr<CScriptedTool> tool;

  void Start(const Sim::CSimConfig& config = Sim::CSimConfig()) {
    clock.Set(1000000);
    core = std::make_unique<Sim::CSimCore>(config, clock);
    core->SetLogSink([this](const std::string& line) { log.push_back(line); });
    tool = std::make_unique<CScriptedTool>(*core, clock);
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : log)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
};

}  // namespace SimTest
