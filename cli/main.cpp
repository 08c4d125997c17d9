// Entry point of trelm-os-update-cli: the toolkit's console entry creates the application object.

#include "cli/cli_app.h"
#include "platform/process/app_entry.h"

TRELM_IMPLEMENT_APP_CONSOLE(Cli::CCliApp);
