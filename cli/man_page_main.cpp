// trelm-os-update-cli-man-page TEMPLATE OUTPUT: writes the manual page of trelm-os-update-cli,
// its commands, options and exit statuses taken from the tool's own declaration of them. Run at
// build time.

#include "cli/cli_options.h"
#include "cmdline/command_line.h"

int main(int argc, char** argv) { return CommandLine::WriteManPage(argc, argv, Cli::ManPage); }
