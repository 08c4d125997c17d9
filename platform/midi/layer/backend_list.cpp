/*
 * Joins the system's back ends with those registered through AddBackend, which are held as bare
 * pointers in a mutex-guarded list and come after the system's in the result.
 */
#include <mutex>

#include "platform/midi/layer/backend.h"

namespace Platform::Midi::Detail {
namespace {

struct CAddedBackends {
  std::mutex mutex;
  std::vector<CBackend*> backends;
};

// Never destroyed, like the back ends themselves.
CAddedBackends& Added() {
  static CAddedBackends* added = new CAddedBackends;
  return *added;
}

}  // namespace

void AddBackend(CBackend& backend) {
  CAddedBackends& added = Added();
  std::lock_guard<std::mutex> lock(added.mutex);
  added.backends.push_back(&backend);
}

std::vector<CBackend*> GetBackends() {
  std::vector<CBackend*> backends = GetSystemBackends();
  CAddedBackends& added = Added();
  // Taken only after GetSystemBackends has returned, so that call runs without the lock.
  std::lock_guard<std::mutex> lock(added.mutex);
  backends.insert(backends.end(), added.backends.begin(), added.backends.end());
  return backends;
}

}  // namespace Platform::Midi::Detail
