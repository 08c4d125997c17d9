// Keeps Wine's desktop up while it runs. Wine starts a desktop process for the first program
// that uses the desktop and ends it a moment after the last such program has ended, so a
// window program started a few seconds after another pays over a second for starting it
// again. A Windows desktop is always there; the timed runs of scripts/test-windows run beside
// this program so that each of them finds it, as it would on Windows.

#include <windows.h>

#include <cstdio>

int main() {
  // Starts the desktop process when it is not there, and waits for its desktop window.
  if (GetDesktopWindow() == nullptr) return 1;
  std::puts("ready");
  std::fflush(stdout);
  Sleep(INFINITE);  // until it is ended
  return 0;
}
