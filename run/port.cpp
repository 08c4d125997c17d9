/*
 * Swaps MIDI streams, detaching the port from the old one before destroying it.
 */
#include "run/port.h"

CPort::~CPort() {
  SetStream(nullptr);
  m_ownedStream.reset();
}

void CPort::AttachStream(std::unique_ptr<Hesk::MIDI::CStream> stream) {
  SetStream(nullptr);
  m_ownedStream.reset();
  SetStream(stream.get());
  m_ownedStream = std::move(stream);
}
