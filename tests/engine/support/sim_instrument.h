#pragma once
// The simulated instrument (the simulator's core, as trelm-drum-sim runs it) behind a
// CFakePort: every frame the tool sends reaches it at once, and its replies are queued for the
// port to deliver in order. Its clock stands still, so replies come at once whatever the link
// or an erase would take, and a reboot is over by the next request.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_clock.h"
#include "sim/sim_config.h"
#include "sim/sim_core.h"
#include "tests/support/fake_port.h"

class CSimInstrument {
public:
  explicit CSimInstrument(CFakePort& port);
  ~CSimInstrument();
  CSimInstrument(const CSimInstrument&) = delete;
  CSimInstrument& operator=(const CSimInstrument&) = delete;

  // Read when the first frame arrives: change it before the tool sends anything.
  Sim::CSimConfig config;
  // False: frames reach nobody, and the test delivers the replies itself.
  bool answering = true;

  // Its OS boots when the flash at the image's OS address equals the image's OS section, and
  // its older OS lies where the image's sections go. False when the image does not parse.
  bool Expect(const std::vector<uint8_t>& image);
  // The instrument, started with config on first use.
  Sim::CSimCore& Core();

private:
  void OnToolFrame(const Frame& frame);

  CFakePort& m_tool;
  Sim::CManualClock m_clock;
  std::unique_ptr<Sim::CSimCore> m_core;
};
