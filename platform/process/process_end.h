#pragma once
// The end of a program with its exit status, once everything of the program has finished.
//
// Under Wine, a process whose MIDI went through Wine's own ALSA driver faults (SIGSEGV, exit
// status 139) in its last moment whatever it did before: the driver's notification thread
// waits inside the driver's Linux side for the whole process's life (winmm never asks a
// driver to unload when the process ends), and the process's final exit() runs the Linux
// libraries' destructors while that thread is being torn down. The program's output and
// work are complete by then, but its exit status is lost. So under Wine the process ends
// the way TerminateProcess does, which has no such last step, after the C runtime has done
// everything exit() does inside the process (atexit functions, static destructors, flushed
// streams). Elsewhere, and on Windows itself, the status is simply handed back to return
// from main.

namespace Platform::Process {

// Returns status where the caller is to return it from main; under Wine it does not return.
int End(int status);

}  // namespace Platform::Process
