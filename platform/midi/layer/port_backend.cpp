/*
 * Lists a MIDI system's ports as devices: it fetches the raw names, filters them, names the rest
 * and appends one entry for each. The system's functions come from a table, in which describePorts
 * may be null.
 */
#include "platform/midi/layer/port_backend.h"

#include "platform/midi/api/midi_options.h"

namespace Platform::Midi::Detail {

std::string SystemClientName() {
  std::string name = GetClientName();
  if (name.size() > 32) name.resize(32);
  return name;
}

void CPortBackend::ListDevices(bool input, std::vector<CDeviceEntry>& out) {
  if (!GetSystemDevicesEnabled()) return;
  std::vector<std::string> ports;
  m_system.listPorts(input, ports);
  const std::string own = GetClientName();
  std::vector<std::string> kept;
  for (const std::string& raw : ports)
    if (!raw.empty() && ClientPart(raw, m_system.names) != own) kept.push_back(raw);  // not our own ports
  std::vector<SDeviceFacts> facts;
  if (m_system.describePorts) m_system.describePorts(kept, facts);
  std::vector<std::string> names;
  // Facts are used only if there is one for each port. With 3 ports and 2 facts, all three are
  // named from their raw names and get blank facts.
  if (facts.size() == kept.size()) {
    names = MakeDistinctNames(facts);
  } else {
    facts.assign(kept.size(), SDeviceFacts{});
    for (const std::string& raw : kept) names.push_back(MakeDeviceName(raw, m_system.names));
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    CDeviceEntry entry;
    entry.name = names[i];
    // The key is the full port name, whatever name is shown.
    entry.key = kept[i];
    entry.backend = this;
    entry.facts = facts[i];
    out.push_back(std::move(entry));
  }
}

}  // namespace Platform::Midi::Detail
