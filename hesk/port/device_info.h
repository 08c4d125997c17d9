#pragma once
// The description of the device at the other end of the port, for status texts. Stateless;
// one instance serves the whole process.

#include <wx/string.h>

namespace Hesk::Port {

class CDeviceInfo {
public:
  // Sets name to "Device" and returns it.
  wxString& GetName(wxString& name) const;

  static CDeviceInfo& GetInstance();
};

}  // namespace Hesk::Port
