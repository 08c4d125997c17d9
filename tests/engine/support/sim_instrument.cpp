/*
 * Connects the frames the tool sends to a simulator core and queues the core's replies on the same
 * port. The core is created on first use, so config can still be changed after construction.
 */
#include "tests/engine/support/sim_instrument.h"

#include <string>

CSimInstrument::CSimInstrument(CFakePort& port) : m_tool(port) {
  // With the clock standing still, a reboot that took time would never end.
  config.rebootDelayMs = 0;
  m_tool.SetListener([this](const Frame& frame) { OnToolFrame(frame); });
}

// The listener holds this object's address and has to go first. The port must therefore outlive
// the instrument.
CSimInstrument::~CSimInstrument() { m_tool.SetListener(nullptr); }

bool CSimInstrument::Expect(const std::vector<uint8_t>& image) {
  std::string error;
  return config.expectImage.Parse(image, error);
}

Sim::CSimCore& CSimInstrument::Core() {
  if (!m_core) {
    m_core = std::make_unique<Sim::CSimCore>(config, m_clock);
    m_core->SetReplySink(
        [this](const uint8_t* frame, size_t length, int64_t) { m_tool.Queue(Frame(frame, frame + length)); });
  }
  return *m_core;
}

void CSimInstrument::OnToolFrame(const Frame& frame) {
  if (answering) Core().ReceiveFrame(frame.data(), frame.size());
}
