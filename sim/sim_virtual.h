#pragma once
// The simulated instrument attached in-process to a virtual MIDI device: whatever the host
// sends to the device of this name reaches the simulator, and its replies come back as the
// host's input of the same name, each when it is due.

#include <memory>
#include <string>

#include "platform/midi/virtual/virtual_midi.h"
#include "sim/sim_runner.h"

namespace Sim {

class CSimVirtual {
public:
  // Creates the virtual device `name` and attaches a simulator with this configuration.
  // log: see CSimRunner.
  CSimVirtual(const std::string& name, const CSimConfig& config, CSimCore::LogSink log = {});
  // Detaches before the device goes: no reply is delivered after the destructor starts.
  ~CSimVirtual();
  CSimVirtual(const CSimVirtual&) = delete;
  CSimVirtual& operator=(const CSimVirtual&) = delete;

  const std::string& GetName() const { return m_device.GetName(); }
  CSimRunner& GetRunner() { return m_runner; }

private:
  // The device first: the runner's thread may deliver (noise) as soon as it starts.
  Platform::Midi::CVirtualDevice m_device;
  CSimRunner m_runner;
};

}  // namespace Sim
