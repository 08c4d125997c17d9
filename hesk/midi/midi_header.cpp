/*
 * Pairs one data buffer with each header and counts the header only after that allocation
 * succeeded.
 */
#include "hesk/midi/midi_header.h"

namespace Hesk::MIDI {

std::atomic<int> CMIDIHeader::s_live{0};

CMIDIHeader::CMIDIHeader(uint32_t size) : Platform::Midi::MIDIHDR{} {
  lpData = new char[size];
  dwBufferLength = size;
  s_live.fetch_add(1);
}

CMIDIHeader::~CMIDIHeader() {
  delete[] lpData;
  s_live.fetch_sub(1);
}

}  // namespace Hesk::MIDI
