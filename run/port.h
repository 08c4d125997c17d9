#pragma once
// The system's one MIDI port. It owns the stream attached to it, limits messages to
// kMaxMessageSize bytes, and reports the instrument as always connected. GUI thread only.

#include <cstdint>
#include <memory>

#include "hesk/midi/stream.h"
#include "hesk/port/port_midi.h"

class CPort : public Hesk::Port::CPortMIDI {
public:
  // The longest frame a client builds: a full image transfer data request is exactly this long.
  static constexpr uint32_t kMaxMessageSize = 128;

  CPort() = default;
  // Destroys the owned stream first (it stops and closes its devices), then the port.
  ~CPort() override;
  CPort(const CPort&) = delete;
  CPort& operator=(const CPort&) = delete;

  uint32_t GetMaxMessageSize() const override { return kMaxMessageSize; }

  // Asked before every message of every port: once it answers true, nothing more is sent, nor
  // shown to a trace. The terminal passes its console's request to stop (a signal), so that
  // from the signal on no request leaves, whatever reply arrives before the tool has stopped.
  using FSendingStopped = bool (*)();
  static void StopSendingWhen(FSendingStopped stopped);

  int Send(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override;
  void SendSync(Quor::Port::CProtocolBase* handler, Quor::Port::CMsgBuffer& buffer) override;

  // Takes the stream over and sends through it from now on. A stream attached earlier is
  // detached and destroyed first.
  void AttachStream(std::unique_ptr<Hesk::MIDI::CStream> stream);

private:
  std::unique_ptr<Hesk::MIDI::CStream> m_ownedStream;
};
