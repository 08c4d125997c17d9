/*
 * Passes a handler's calls on to its port, adding the handler itself so that the port can ask for
 * its protocol number and version. Without a port, sending reports a port failure, the header and
 * trailer calls mark the buffer bad, and error texts come from the shared table or a fixed
 * fallback.
 */
#include "quor/port/protocol_base.h"

#include "quor/port/port_base.h"
#include "quor/port/status.h"

namespace Quor::Port {

int CProtocolBase::Send(CMsgBuffer& buffer) {
  if (m_port == nullptr) return kStatusPortFailure;
  return m_port->Send(this, buffer);
}

void CProtocolBase::WriteHeader(CMsgBuffer& buffer, int msgId, bool* packed) {
  if (m_port == nullptr) {
    buffer.SetBad();
    return;
  }
  m_port->WriteHeader(this, buffer, msgId, packed);
}

void CProtocolBase::WriteTrailer(CMsgBuffer& buffer) {
  if (m_port == nullptr) {
    buffer.SetBad();
    return;
  }
  m_port->WriteTrailer(this, buffer);
}

void CProtocolBase::ReadHeader(CMsgBuffer& buffer, int msgId, CMsgHeader* header) {
  if (m_port == nullptr) {
    buffer.SetBad();
    return;
  }
  m_port->ReadHeader(this, buffer, msgId, header);
}

void CProtocolBase::ReadTrailer(CMsgBuffer& buffer) {
  if (m_port == nullptr) {
    buffer.SetBad();
    return;
  }
  m_port->ReadTrailer(this, buffer);
}

std::string CProtocolBase::GetErrorText(int status) const {
  if (m_port != nullptr) return m_port->GetErrorText(status);
  if (const char* text = GetLayerStatusText(status)) return text;
  return "Unknown MIDI Error";
}

// The static is constructed on the first call, so a port built during another file's static
// initialisation still gets a finished placeholder.
CProtocolDummy* CProtocolDummy::Instance() {
  static CProtocolDummy instance;
  return &instance;
}

namespace {
// The placeholder exists from start-up on, before any port is made.
[[maybe_unused]] CProtocolDummy* const kPlaceholderAtStart = CProtocolDummy::Instance();
}  // namespace

}  // namespace Quor::Port
