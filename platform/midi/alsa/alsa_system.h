#pragma once
// What the kernel tells about the ALSA sequencer and its sound cards, beside the sequencer's own
// port list: whether its device can be opened (and why not), and which USB device, in which
// socket, a card's client belongs to.

#include <string>

#include "platform/midi/layer/midi_reach.h"

namespace Platform::Midi::Detail {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

// The USB serial number and socket of sound card `card`, from the sysfs tree at sysfsRoot
// ("/sys"): its device's nearest USB device ancestor, whose folder name is the socket ("1-2",
// "1-2.3" behind a hub). Both empty for a card that is not on USB (snd-virmidi) or not there.
struct SCardFacts {
  std::string serial;
  std::string socket;
};
SCardFacts ReadCardFacts(const std::string& sysfsRoot, int card);

// The sequencer's reach from the result of opening it (0, or a negative errno as
// snd_seq_open gives it); for a refusal of permission, what to do depends on who may open the
// device: its group, when the group may read and write it, or root alone.
SReach SequencerReach(int openResult, const std::string& devicePath);

}  // namespace Platform::Midi::Detail
