#pragma once
// Whether a back end's MIDI system can be reached, and the one text that says why no MIDI
// device can be reached at all, with what to do.

#include <string>
#include <vector>

namespace Platform::Midi::Detail {

struct SReach {
  enum class EState {
    kNotSystem,  // in-process devices: not the system's MIDI
    kPresent,    // the system is there and this program may use it
    kAbsent,     // the system is not there
    kDenied,     // it is there, but this program may not open it
  };
  EState state = EState::kNotSystem;
  std::string why;  // "/dev/snd/seq cannot be opened (permission denied)"
  std::string fix;  // "Add your user to the group 'audio' and log in again"
};

// Empty when some system can be reached, or when no back end is a system's. Otherwise
// "No MIDI devices can be reached: " with the reasons and what to do: a refusal of permission
// alone when there is one (a missing other system is then beside the point), else every
// absent system.
std::string UnreachableText(const std::vector<SReach>& reaches);

}  // namespace Platform::Midi::Detail
