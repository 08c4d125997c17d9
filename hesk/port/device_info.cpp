/*
 * Hands out one shared instance, built on first use, with a fixed name.
 */
#include "hesk/port/device_info.h"

namespace Hesk::Port {

wxString& CDeviceInfo::GetName(wxString& name) const {
  name = "Device";
  return name;
}

CDeviceInfo& CDeviceInfo::GetInstance() {
  static CDeviceInfo instance;
  return instance;
}

}  // namespace Hesk::Port
