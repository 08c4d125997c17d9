/*
 * Sorts the reasons and remedies of the back ends by state, then builds one message from a single
 * group: the refusals if there are any, else the absences.
 */
#include "platform/midi/layer/midi_reach.h"

namespace Platform::Midi::Detail {
namespace {

std::string Join(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += between;
    out += part;
  }
  return out;
}

}  // namespace

std::string UnreachableText(const std::vector<SReach>& reaches) {
  std::vector<std::string> deniedWhy, deniedFix, absentWhy, absentFix;
  for (const SReach& reach : reaches) {
    switch (reach.state) {
      case SReach::EState::kNotSystem: break;
      // One reachable system is enough, whatever was collected before it.
      case SReach::EState::kPresent: return "";
      case SReach::EState::kAbsent:
        absentWhy.push_back(reach.why);
        absentFix.push_back(reach.fix);
        break;
      case SReach::EState::kDenied:
        deniedWhy.push_back(reach.why);
        deniedFix.push_back(reach.fix);
        break;
    }
  }
  const bool denied = !deniedWhy.empty();
  // Two refusals "A" and "B" read "A and B"; absent systems are then left out.
  const std::string why = Join(denied ? deniedWhy : absentWhy, " and ");
  if (why.empty()) return "";
  std::string text = "No MIDI devices can be reached: " + why + ".";
  std::string fix = Join(denied ? deniedFix : absentFix, ", or ");
  // The remedy starts a sentence of its own, so its first ASCII letter is raised.
  if (!fix.empty() && fix[0] >= 'a' && fix[0] <= 'z') fix[0] = static_cast<char>(fix[0] - 'a' + 'A');
  if (!fix.empty()) text += " " + fix + ".";
  return text;
}

}  // namespace Platform::Midi::Detail
