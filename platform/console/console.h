#pragma once
// The terminal a console program runs in: whether an output stream is a terminal, how wide it
// is, the user's interrupt key (Ctrl-C) counted instead of ending the process, and the signals
// that must not end an update half-way: the terminal going away, a closed output pipe, and a
// polite request to stop.

#include <cstdio>

namespace Platform::Console {

// True when the stream is an interactive terminal (not a pipe or a file).
bool IsTerminal(std::FILE* stream);

// Makes the console on standard output show the UTF-8 the tool writes (Windows: output code
// page UTF-8, given back at exit). A line is redrawn with carriage returns and blanks only:
// escape sequences are not understood by every console (Wine's prints them as text).
void PrepareOutput();

// Whether the toolkit's timers reach a console program. Not under Wine without a display: there
// the hidden window they need cannot be made, yet starting one still succeeds.
bool TimersArrive();

// Columns of the terminal on standard output as it reports them, else $COLUMNS when it holds a
// sane number, else 80.
int TerminalWidth();

// From now on Ctrl-C is counted, not fatal. Any thread may read the count; the handler only
// increments it.
void CatchInterrupts();
// Ctrl-C ends the process again, as it does by default (while a question waits for an answer).
void DefaultInterrupts();
// Interrupts since CatchInterrupts, and since the last call of this: read and reset.
int TakeInterrupts();

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending the process
// (SIGPIPE ignored). Nothing on systems without the signal.
void IgnoreClosedOutput();
// From now on a hang-up (SIGHUP: the terminal closed, the ssh connection dropped) no longer
// ends the process. Nothing on systems without the signal.
void IgnoreHangup();
// From now on SIGTERM is counted, not fatal, so that the program can stop in order and say so.
void CatchTerminate();
// SIGTERMs since CatchTerminate, and since the last call of this: read and reset.
int TakeTerminates();

}  // namespace Platform::Console
