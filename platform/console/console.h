#pragma once
// The terminal a console program runs in: whether an output stream is a terminal, how wide it
// is, and the user's interrupt key (Ctrl-C), counted instead of ending the process.

#include <cstdio>

namespace Platform::Console {

// True when the stream is an interactive terminal (not a pipe or a file).
bool IsTerminal(std::FILE* stream);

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

}  // namespace Platform::Console
