#pragma once
// Process-wide settings of the MIDI layer.

#include <string>

namespace Platform::Midi {

// The name under which this program's own ports appear to other MIDI programs (ALSA client,
// JACK client). Its ports are left out of the device lists. Default: the program's name.
void SetClientName(const std::string& name);
std::string GetClientName();

// Whether the system's MIDI devices (ALSA sequencer, JACK; Windows' own) are listed; virtual devices always
// are. Tests turn the system devices off to see only the devices they register. Default: on.
void SetSystemDevicesEnabled(bool enabled);
bool GetSystemDevicesEnabled();

// Where the layer reports a problem that no call can return: a device that could not be closed
// cleanly, whose buffers are therefore kept. Called on any thread; the reporter must be quick
// and must not call into the layer. Default: a line on standard error.
using ProblemReporter = void (*)(const std::string& text);
void SetProblemReporter(ProblemReporter reporter);
void ReportMidiProblem(const std::string& text);

}  // namespace Platform::Midi
