#pragma once
// The panel class that the embedded layout names for its "ID_PANEL" object. It adds nothing to
// wxPanel; it exists so that the layout loader can create the panel by this class name.

#include <wx/panel.h>

class myXRCPanel : public wxPanel {
public:
  myXRCPanel() = default;

  // The class's run-time registration. Calling it from the window keeps this file, and so the
  // registration, in every executable that shows the window (a static library drops objects
  // that nothing calls).
  static const wxClassInfo* GetRegistration();

private:
  wxDECLARE_DYNAMIC_CLASS(myXRCPanel);
};
