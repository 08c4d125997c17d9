#pragma once
// A system MIDI buffer header that owns its data buffer: every field zero, a new n-byte
// buffer as data pointer, buffer length n.

#include <atomic>
#include <cstdint>

#include "platform/midi/api/midi_api.h"

namespace Hesk::MIDI {

class CMIDIHeader : public Platform::Midi::MIDIHDR {
public:
  explicit CMIDIHeader(uint32_t size);  // throws std::bad_alloc
  ~CMIDIHeader();
  CMIDIHeader(const CMIDIHeader&) = delete;
  CMIDIHeader& operator=(const CMIDIHeader&) = delete;

  // Headers alive in the process, for the tests that prove every header is freed.
  static int GetLiveCount() { return s_live.load(); }

private:
  static std::atomic<int> s_live;
};

}  // namespace Hesk::MIDI
