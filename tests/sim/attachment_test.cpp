// Which sequencer ports a name given to --attach picks out. The attachment itself runs in the
// MIDI guest (tests/e2e/guest_sim.py), which has a sequencer and a USB MIDI gadget.

#include <gtest/gtest.h>

#include "sim/sim_alsa_attachment.h"

namespace {

struct SPort {
  const char* target;
  const char* client;
  const char* port;
  int clientNumber;
  int portNumber;
  bool matches;
};

TEST(SimAlsaAttachment, ANameMatchesByClientPortOrAddress) {
  const SPort cases[] = {
      {"f_midi", "f_midi", "f_midi", 20, 0, true},
      {"Trelm Drum", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, true},
      {"Trelm Drum MIDI 1", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, true},
      {"Trelm Drum:Trelm Drum MIDI 1", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, true},
      {"24:0", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, true},
      {"24:1", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, false},
      {"24", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, false},
      {"trelm drum", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, false},  // names are exact
      {"Trelm", "Trelm Drum", "Trelm Drum MIDI 1", 24, 0, false},
      {"f_midi:", "f_midi", "f_midi", 20, 0, false},
  };
  for (const SPort& c : cases)
    EXPECT_EQ(Sim::CSimAlsaAttachment::Matches(c.target, c.client, c.port, c.clientNumber, c.portNumber), c.matches)
        << c.target << " against " << c.client << ":" << c.port;
}

}  // namespace
