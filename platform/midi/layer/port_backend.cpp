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
  for (const std::string& raw : ports) {
    if (raw.empty() || ClientPart(raw, m_system.names) == own) continue;  // our own ports
    CDeviceEntry entry;
    entry.name = MakeDeviceName(raw, m_system.names);
    entry.key = raw;
    entry.backend = this;
    out.push_back(std::move(entry));
  }
}

}  // namespace Platform::Midi::Detail
