// Entry point of trelm-os-update-cli: the toolkit's console entry creates the application object.

#include "cli/cli_app.h"

wxIMPLEMENT_APP_CONSOLE(Cli::CCliApp);
