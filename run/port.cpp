/*
 * Puts one process-wide stop check in front of both ways of sending, and keeps the stream pointer
 * held by the base class in step with the stream owned here.
 */
#include "run/port.h"

#include <atomic>

namespace {

std::atomic<CPort::FSendingStopped> g_sendingStopped{nullptr};

bool SendingStopped() {
  const CPort::FSendingStopped stopped = g_sendingStopped.load();
  return stopped != nullptr && stopped();
}

}  // namespace

void CPort::StopSendingWhen(FSendingStopped stopped) { g_sendingStopped.store(stopped); }

int CPort::Send(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) {
  if (SendingStopped()) return -1;
  return CPortMIDI::Send(handler, buffer);
}

void CPort::SendSync(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) {
  if (SendingStopped()) return;
  CPortMIDI::SendSync(handler, buffer);
}

CPort::~CPort() {
  // The base lets go of the stream first, so it holds no pointer to one being destroyed.
  SetStream(nullptr);
  m_ownedStream.reset();
}

void CPort::AttachStream(std::unique_ptr<Hesk::MIDI::CStream> stream) {
  SetStream(nullptr);
  m_ownedStream.reset();
  SetStream(stream.get());
  m_ownedStream = std::move(stream);
}
