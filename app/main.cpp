// Entry point of trelm-os-update: the toolkit's standard GUI entry creates the application object.

#include "app/image_transfer_app.h"

wxIMPLEMENT_APP(CImageTransferApp);
