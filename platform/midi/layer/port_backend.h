#pragma once
// The common part of the back ends whose devices are the ports of a MIDI system in which this
// program is a client among others (the ALSA sequencer, JACK). The system says whether it
// answers and which ports it has, by their full names; this lists them as devices, leaving out
// this program's own ports and naming the rest as device_name.h says, keyed by the full name.

#include <string>
#include <vector>

#include "platform/midi/layer/backend.h"
#include "platform/midi/layer/device_name.h"

namespace Platform::Midi::Detail {

// This program's client name as it joins such a system: the configured name, cut to 32 bytes.
std::string SystemClientName();

class CPortBackend : public CBackend {
public:
  struct SSystem {
    NameKind names;
    // Whether the system answers now. Quiet.
    bool (*isPresent)();
    // Appends the full names of the ports that a device of this direction reads from (input)
    // or writes to, in the system's order; none when the system does not answer. Quiet.
    void (*listPorts)(bool input, std::vector<std::string>& ports);
  };

  explicit CPortBackend(const SSystem& system) : m_system(system) {}

  bool IsSystemPresent() const { return m_system.isPresent(); }
  void ListDevices(bool input, std::vector<CDeviceEntry>& out) final;

private:
  const SSystem& m_system;
};

}  // namespace Platform::Midi::Detail
