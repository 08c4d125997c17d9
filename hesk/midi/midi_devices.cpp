/*
 * Turns a device name into an open device in two steps: scan the system's capability records for
 * the index, then open that index. One template for each step serves both input and output. The
 * index is looked up anew on each open, since indices can shift when devices come and go.
 */
#include "hesk/midi/midi_devices.h"

#include <cstring>
#include <new>
#include <string>

namespace Hesk::MIDI {

namespace mm = Platform::Midi;

namespace {

template <class TCaps, class TGetCount, class TGetCaps>
int FindDevice(const wxString& name, TGetCount getCount, TGetCaps getCaps) {
  const std::string wanted = name.utf8_string();
  const mm::UINT count = getCount();
  for (mm::UINT i = 0; i < count; ++i) {
    TCaps caps;
    std::memset(&caps, 0, sizeof caps);
    getCaps(i, &caps, static_cast<mm::UINT>(sizeof caps));  // a failed call leaves the name empty
    // Guarantees a terminator, so strcmp stays inside szPname even when the name fills the array.
    caps.szPname[sizeof caps.szPname - 1] = '\0';
    if (std::strcmp(caps.szPname, wanted.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

template <class TDevice, class TSink>
std::unique_ptr<TDevice> OpenDevice(int index, TSink* sink, mm::MMRESULT* result) {
  mm::MMRESULT ignored;
  mm::MMRESULT& why = result ? *result : ignored;
  why = mm::MIDIERR_NODEVICE;
  if (index < 0) return nullptr;
  std::unique_ptr<TDevice> device(new (std::nothrow) TDevice);
  // Set ahead of the check, so a failed allocation reports no memory.
  why = mm::MMSYSERR_NOMEM;
  if (!device) return nullptr;
  try {
    device->Open(static_cast<mm::UINT>(index), sink);
  } catch (const XMMBase<TDevice>& refused) {
    why = refused.GetResult();
    return nullptr;
  }
  why = mm::MMSYSERR_NOERROR;
  return device;
}

}  // namespace

int FindInDevice(const wxString& name) {
  return FindDevice<mm::MIDIINCAPSA>(name, &mm::midiInGetNumDevs, &mm::midiInGetDevCapsA);
}

int FindOutDevice(const wxString& name) {
  return FindDevice<mm::MIDIOUTCAPSA>(name, &mm::midiOutGetNumDevs, &mm::midiOutGetDevCapsA);
}

std::unique_ptr<CMIDIIn> OpenIn(const wxString& name, IMIDIIn* sink, mm::MMRESULT* result) {
  return OpenDevice<CMIDIIn>(FindInDevice(name), sink, result);
}

std::unique_ptr<CMIDIOut> OpenOut(const wxString& name, IMIDIOut* sink, mm::MMRESULT* result) {
  return OpenDevice<CMIDIOut>(FindOutDevice(name), sink, result);
}

}  // namespace Hesk::MIDI
