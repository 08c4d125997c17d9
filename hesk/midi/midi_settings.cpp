/*
 * Reads and writes the port record through wxConfig. Both sides use the key "Name", so the path
 * must be switched before each group.
 */
#include "hesk/midi/midi_settings.h"

#include <wx/config.h>

namespace Hesk::MIDI {

void CMIDISettings::Load() {
  wxConfigBase* config = wxConfigBase::Get();
  // Without a configuration object the fields keep their present values.
  if (!config) return;
  config->SetPath("/MIDI/In/");
  config->Read("Name", &inName, kNoName);
  config->Read("BufferCnt", &bufferCount, 8);
  config->Read("BufferSize", &bufferSize, 2048);
  config->SetPath("/MIDI/Out/");
  config->Read("Name", &outName, kNoName);
}

void CMIDISettings::Save() const {
  wxConfigBase* config = wxConfigBase::Get();
  if (!config) return;
  config->SetPath("/MIDI/In/");
  config->Write("Name", inName);
  config->Write("BufferCnt", bufferCount);
  config->Write("BufferSize", bufferSize);
  config->SetPath("/MIDI/Out/");
  config->Write("Name", outName);
}

}  // namespace Hesk::MIDI
