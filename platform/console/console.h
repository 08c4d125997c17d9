#pragma once
// The terminal a console program runs in: whether an output stream is a terminal, how wide it
// is, the user's interrupt key (Ctrl-C) counted instead of ending the process, and the signals
// that must not end an update half-way: the terminal going away, a closed output pipe, and a
// polite request to stop.

#include <cstdio>
#include <string>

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
// increments it. The first Ctrl-C is a request to stop (StopRequested) until StopOnInterrupts
// says otherwise.
void CatchInterrupts();
// Interrupts since CatchInterrupts, and since the last call of this: read and reset.
int TakeInterrupts();
// From now on the count-th Ctrl-C after this call is a request to stop (during an update the
// first one only warns).
void StopOnInterrupts(int count);

// True from the moment a SIGTERM, or the Ctrl-C that StopOnInterrupts names, arrived; never
// false again. Set by the signal handler itself, so that a sender can ask it before each
// message: from the signal on nothing more leaves, whatever the program is doing meanwhile.
bool StopRequested();

enum class EAnswer { kLine, kEnd, kStopped };
// Reads one line of standard input (without its line end) while a request to stop can end the
// wait: kStopped as soon as StopRequested, even while the read still blocks; kEnd at the end of
// the input. The read runs on a thread of its own, left to block when the wait is stopped.
EAnswer ReadAnswer(std::string& line);

// A write to a pipe whose reader has gone fails (EPIPE) instead of ending the process
// (SIGPIPE ignored). Nothing on systems without the signal.
void IgnoreClosedOutput();
// From now on a hang-up (SIGHUP: the terminal closed, the ssh connection dropped) no longer
// ends the process. Nothing on systems without the signal.
void IgnoreHangup();
// From now on SIGTERM is counted, not fatal, so that the program can stop in order and say so.
// It is a request to stop (StopRequested).
void CatchTerminate();
// SIGTERMs since CatchTerminate, and since the last call of this: read and reset.
int TakeTerminates();

}  // namespace Platform::Console
