#pragma once
// The terminal a console program runs in: whether an output stream is a terminal, how wide it
// is, and the user's interrupt key (Ctrl-C), counted instead of ending the process.

#include <cstdio>

namespace Platform::Console {

// True when the stream is an interactive terminal (not a pipe or a file).
bool IsTerminal(std::FILE* stream);

// Makes the console on standard output show the UTF-8 the tool writes and, where it can,
// understand the escape sequences that redraw a line (Windows: output code page UTF-8, virtual
// terminal processing on; both given back at exit). False when standard output is a console
// without those sequences (Windows before 10): write plain lines there.
bool PrepareOutput();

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
