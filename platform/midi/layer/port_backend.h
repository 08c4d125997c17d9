#pragma once
// The common part of the back ends whose devices are the ports of a MIDI system in which this
// program is a client among others (the ALSA sequencer, JACK). The system says whether it
// answers and which ports it has, by their full names; this lists them as devices, leaving out
// this program's own ports and naming the rest as device_name.h says, keyed by the full name. A
// system that knows more of its ports (the sequencer: which are a sound card's, and its USB
// serial number and socket) describes them itself, and ports of one name are then told apart
// (distinct_names.h).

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
    // Whether the system can be reached, and if not why and what to do. Quiet.
    SReach (*reach)();
    // The facts of each of these ports, in their order; none: each is named by device_name.h.
    void (*describePorts)(const std::vector<std::string>& ports, std::vector<SDeviceFacts>& facts);
  };

  explicit CPortBackend(const SSystem& system) : m_system(system) {}

  bool IsSystemPresent() const { return m_system.isPresent(); }
  void ListDevices(bool input, std::vector<CDeviceEntry>& out) final;
  SReach GetReach() final { return m_system.reach(); }

private:
  const SSystem& m_system;
};

}  // namespace Platform::Midi::Detail
