/*
 * Turns the system's MIDI devices into names a user can read, and a saved or typed name back into
 * a device. The lists are read afresh on each ListDeviceNames call and nothing is cached, so an
 * index holds good only while the devices stay as they were. A lookup tries the plain text first
 * and then asks the platform layer what the name once meant. The remaining functions word the
 * messages for both outcomes.
 */
#include "hesk/midi/device_list.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/showable_text.h"
#include "platform/midi/api/midi_api.h"
#include "platform/midi/api/midi_reach.h"

namespace Hesk::MIDI {

namespace Midi = Platform::Midi;

namespace {

// Product names are UTF-8 and end with a zero within their field; a name that fills the whole
// field is still cut at its end.
wxString ProductName(const char (&field)[Midi::MAXPNAMELEN]) {
  return wxString::FromUTF8(field, strnlen(field, sizeof field));
}

// One loop serves both sides: the capability structures differ in type, but each has an szPname
// field of the same length.
template <class TCaps, class TGetCount, class TGetCaps>
wxArrayString ListNames(TGetCount getCount, TGetCaps getCaps) {
  wxArrayString names;
  const Midi::UINT count = getCount();
  for (Midi::UINT i = 0; i < count; ++i) {
    TCaps caps;
    // Cleared first so that a failed query yields an empty name, which is still added; skipping it
    // would shift later entries off their device numbers.
    std::memset(&caps, 0, sizeof caps);
    getCaps(i, &caps, static_cast<Midi::UINT>(sizeof caps));  // a failed call leaves the name empty
    names.Add(ProductName(caps.szPname));
  }
  return names;
}

}  // namespace

wxArrayString ListDeviceNames(EDeviceSide side) {
  if (side == EDeviceSide::Input)
    return ListNames<Midi::MIDIINCAPSA>(&Midi::midiInGetNumDevs, &Midi::midiInGetDevCapsA);
  return ListNames<Midi::MIDIOUTCAPSA>(&Midi::midiOutGetNumDevs, &Midi::midiOutGetDevCapsA);
}

int MatchDeviceEntry(const wxArrayString& entries, const wxString& name) {
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].IsSameAs(name, false)) return static_cast<int>(i);
  }
  return -1;
}

int FindNamedEntry(EDeviceSide side, const wxArrayString& entries, const wxString& name, wxArrayString* candidates) {
  const int same = MatchDeviceEntry(entries, name);
  // This early return leaves candidates untouched; it is cleared only once the text match has
  // failed.
  if (same >= 0) return same;
  std::vector<Midi::UINT> devices;
  const Midi::ESavedDevice match = Midi::FindSavedDevice(side == EDeviceSide::Input, name.utf8_string(), devices);
  if (candidates != nullptr) candidates->clear();
  // The platform layer counts the devices itself, perhaps after entries was taken, so its index is
  // checked: with two entries, device 2 ends in -1.
  if (match == Midi::ESavedDevice::kFound && devices.front() < entries.size()) return static_cast<int>(devices.front());
  if (match == Midi::ESavedDevice::kAmbiguous && candidates != nullptr) {
    for (Midi::UINT device : devices)
      if (device < entries.size()) candidates->Add(entries[device]);
  }
  return -1;
}

wxString CurrentDeviceName(EDeviceSide side, const wxString& saved, wxArrayString* candidates) {
  const wxArrayString entries = ListDeviceNames(side);
  const int entry = FindNamedEntry(side, entries, saved, candidates);
  return entry >= 0 ? entries[static_cast<size_t>(entry)] : saved;
}

wxString AmbiguousNameText(EDeviceSide side, const wxString& name, const wxArrayString& candidates) {
  wxString text = wxString::Format("MIDI %s '%s' could be ", side == EDeviceSide::Input ? "input" : "output", name);
  // Each separator closes the previous quote and opens the next, so A, B and C become 'A', 'B' or
  // 'C' once the return adds the last quote.
  for (size_t i = 0; i < candidates.size(); ++i)
    text << (i == 0 ? "'" : i + 1 == candidates.size() ? "' or '" : "', '") << candidates[i];
  return text + "'";
}

wxString UnreachableText() { return wxString::FromUTF8(Midi::GetUnreachableText()); }

wxString PortInUseText(EDeviceSide side, const wxString& name) {
  return wxString::Format("MIDI %s '%s' is in use by another program. Close that program and try again.",
                          side == EDeviceSide::Input ? "input" : "output", ShowableDeviceName(name));
}

wxString ShowableDeviceName(const wxString& name) {
  return wxString::FromUTF8(Platform::Console::ShowableText(name.utf8_string(), false));
}

}  // namespace Hesk::MIDI
