// Entry point of trelm-os-update: the toolkit's standard GUI entry creates the application object.

#include "app/image_transfer_app.h"
#include "platform/process/app_entry.h"

TRELM_IMPLEMENT_APP(CImageTransferApp);
