#pragma once
// Blocks the calling thread for a whole pause. A signal that arrives meanwhile (Ctrl-C counted
// by the terminal tool, say) cuts a single nanosleep short; this sleeps on for what is left,
// so the instrument always gets its full time to reboot or to settle after an erase.

namespace Platform {

void PauseMs(unsigned long ms);

}  // namespace Platform
