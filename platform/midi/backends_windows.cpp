// The one place that decides which back ends provide devices on Windows, and in which order
// they are listed: the devices of the Windows multimedia interface.

#include "platform/midi/layer/backend.h"
#include "platform/midi/winmm/winmm_backend.h"

namespace Platform::Midi::Detail {

const std::vector<CBackend*>& GetSystemBackends() {
  // Never destroyed: handles may still use them while the process exits.
  static const std::vector<CBackend*>* backends = new std::vector<CBackend*>{
      new CWinMmBackend,
  };
  return *backends;
}

}  // namespace Platform::Midi::Detail
