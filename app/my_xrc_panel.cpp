/*
 * Defines the panel's run-time class information and hands out its address.
 */
#include "app/my_xrc_panel.h"

wxIMPLEMENT_DYNAMIC_CLASS(myXRCPanel, wxPanel);

const wxClassInfo* myXRCPanel::GetRegistration() { return wxCLASSINFO(myXRCPanel); }
