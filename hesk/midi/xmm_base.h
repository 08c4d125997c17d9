#pragma once
// What a device wrapper's Open throws when the system refuses the device: the system's result
// code, and its text on request. TDevice supplies the text call (GetErrorText).

#include <wx/string.h>

#include "platform/midi/api/midi_api.h"

namespace Hesk::MIDI {

template <class TDevice>
class XMMBase {
public:
  explicit XMMBase(Platform::Midi::MMRESULT result) : m_result(result) {}

  Platform::Midi::MMRESULT GetResult() const { return m_result; }

  // Fills text with the system's text for the code, or "Unknown error" when the system has
  // none; returns the result of the text call.
  Platform::Midi::MMRESULT GetText(wxString& text) const {
    char buffer[Platform::Midi::MAXERRORLENGTH] = {};
    Platform::Midi::MMRESULT r = TDevice::GetErrorText(m_result, buffer, sizeof buffer);
    text = r == Platform::Midi::MMSYSERR_NOERROR ? wxString::FromUTF8(buffer) : wxString("Unknown error");
    return r;
  }

private:
  Platform::Midi::MMRESULT m_result;
};

}  // namespace Hesk::MIDI
