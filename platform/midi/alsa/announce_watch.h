#pragma once
// The sequencer's own news of ports and clients that go away, for the ALSA ports opened through
// RtMidi (which tells its user nothing when an interface is unplugged: its port stays "open"
// and sends go nowhere). One small sequencer client of this program's, on a thread of its own,
// listens on the System Announce port (client 0, port 1): a "Port exit" or "Client exit" of a
// watched address tells that address's watchers at once.
//
// The client has one port that only it may connect, so no program lists it as a device. It is
// started with the first watch and stays for the rest of the program. No sequencer: nothing is
// ever told, and sends go nowhere as before.

#include <string>

#include "platform/midi/layer/backend.h"

namespace Platform::Midi::Detail {

struct SAlsaAddress {
  int client = -1;
  int port = -1;
};

// Any thread. Until Unwatch, the sink is told (on the watch's thread, once or more) when the
// port at the address or its client goes away. False when the sequencer cannot be watched.
bool WatchAlsaPort(const SAlsaAddress& address, IGoneSink* sink);
// Once this returns, the sink is told nothing more.
void UnwatchAlsaPort(IGoneSink* sink);

}  // namespace Platform::Midi::Detail
