// trelm-drum-sim-man-page TEMPLATE OUTPUT: writes the manual page of trelm-drum-sim, its options
// taken from the simulator's own table of them. Run at build time.

#include "cmdline/command_line.h"
#include "sim/sim_config.h"

int main(int argc, char** argv) { return CommandLine::WriteManPage(argc, argv, Sim::SimManPage); }
