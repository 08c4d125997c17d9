#pragma once
// The driver's end of one connection to wine-midi-relay (frames in relay_frames.h), over
// Winsock to 127.0.0.1. The relay's port is read from the prefix's registry, where
// scripts/wine-midi puts it: HKCU\Software\Wine\MidiRelay, value Port (REG_DWORD).

#include <winsock2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/wine/midi_relay/relay_frames.h"

namespace WineMidi {

class CRelayLink {
public:
  CRelayLink() = default;
  ~CRelayLink() { Close(); }
  CRelayLink(const CRelayLink&) = delete;
  CRelayLink& operator=(const CRelayLink&) = delete;

  // Connects to the relay; false when it is not running or not registered. Replies are awaited
  // at most replyMs.
  bool Connect(DWORD replyMs);
  // 0: Read waits as long as it takes (an input that stays quiet).
  void SetReplyWait(DWORD ms);
  bool Write(EFrame kind, const void* payload, size_t length);
  // The next frame; false when the connection ends, the wait runs out or the frame is malformed.
  // The payload's capacity is reused.
  bool Read(EFrame& kind, std::vector<uint8_t>& payload);
  // Ends the connection; a Read blocked on another thread returns false.
  void Shutdown();
  void Close();

private:
  SOCKET m_socket = INVALID_SOCKET;
};

}  // namespace WineMidi
