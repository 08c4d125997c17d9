/*
 * Forwards each call to a core shared with the registry and the open connections; the device's
 * lifetime sets when that core is listed and killed.
 */
#include "platform/midi/virtual/virtual_midi.h"

#include "platform/midi/virtual/virtual_backend.h"

namespace Platform::Midi {

CVirtualDevice::CVirtualDevice(std::string name) : m_core(std::make_shared<Detail::CVirtualCore>(std::move(name))) {
  Detail::RegisterVirtualDevice(m_core);
}

CVirtualDevice::~CVirtualDevice() {
  // Unlisted first, so no new listing offers a dying device; entries listed earlier keep the core,
  // and Kill makes their opens fail.
  Detail::UnregisterVirtualDevice(m_core.get());
  m_core->Kill();
}

void CVirtualDevice::Deliver(const uint8_t* bytes, size_t length) { m_core->Deliver(bytes, length); }

void CVirtualDevice::SetReceiver(Receiver r) { m_core->SetReceiver(std::move(r)); }

void CVirtualDevice::HoldSends(bool hold) { m_core->HoldSends(hold); }

void CVirtualDevice::SetInUseElsewhere(bool inUse) { m_core->SetInUseElsewhere(inUse); }

const std::string& CVirtualDevice::GetName() const { return m_core->GetName(); }

}  // namespace Platform::Midi
