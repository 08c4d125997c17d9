// The one place that decides which back ends provide devices on Windows, and in which order
// they are listed: the devices of the Windows multimedia interface, then in-process virtual
// devices.

#include "platform/midi/backend.h"
#include "platform/midi/virtual_backend.h"
#include "platform/midi/winmm_backend.h"

namespace Platform::Midi::Detail {

const std::vector<CBackend*>& GetBackends() {
  // Never destroyed: handles may still use them while the process exits.
  static const std::vector<CBackend*>* backends = new std::vector<CBackend*>{
      new CWinMmBackend,
      new CVirtualBackend,
  };
  return *backends;
}

}  // namespace Platform::Midi::Detail
