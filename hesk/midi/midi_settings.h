#pragma once
// The record a stream is built from, kept in the user's configuration:
//
//   /MIDI/In/Name        string   input device name            (missing: "<no name>")
//   /MIDI/In/BufferCnt   integer  kept for the file, unused    (missing: 8)
//   /MIDI/In/BufferSize  integer  kept for the file, unused    (missing: 2048)
//   /MIDI/Out/Name       string   output device name           (missing: "<no name>")
//
// "<no name>" and "<Disabled>" match no device, so that side of a stream stays closed.

#include <wx/string.h>

namespace Hesk::MIDI {

class CMIDISettings {
public:
  // The name a missing key reads as: nothing has been chosen yet.
  static constexpr const char* kNoName = "<no name>";

  wxString inName;   // empty: no input device
  wxString outName;  // empty: no output device
  int bufferCount = 8;
  int bufferSize = 2048;

  // Through the toolkit's configuration object (created on first use). Read and write
  // failures are not reported; Load leaves the path at "/MIDI/Out/".
  void Load();
  void Save() const;
};

}  // namespace Hesk::MIDI
