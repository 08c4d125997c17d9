#pragma once
// Under Wine, Wine's own ALSA MIDI driver (winealsa.drv) starts a notification thread when
// winmm loads it, and that thread waits inside the driver's Linux side for the rest of the
// process: winmm asks a driver to unload (DRV_FREE) only when winmm itself is unloaded, never
// when the process ends. A thread killed inside that wait faults (SIGSEGV) as it dies, so
// every program that used MIDI there would end with exit status 139 after its last line,
// whether it returns from main, calls ExitProcess or TerminateProcess. What winmm would send
// at its unload ends the thread's wait, and the process then ends as usual.
//
// ReleaseWineAlsaDriverAtExit arranges that, once per process, for the process's exit (an
// atexit function: it runs after main has returned and the toolkit has closed every device).
// On Windows itself, and under Wine with another driver, the driver is not loaded and nothing
// happens.

namespace Platform::Midi::Detail {

void ReleaseWineAlsaDriverAtExit();

}  // namespace Platform::Midi::Detail
