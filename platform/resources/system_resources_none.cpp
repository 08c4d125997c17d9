#include "platform/resources/system_resources.h"

namespace Platform::SystemResources {

HResource Find(std::uint16_t, const char*) { return nullptr; }

// Never reached: nothing is ever found.
HResourceData Load(HResource) { return nullptr; }

const void* Lock(HResourceData) { return nullptr; }

std::uint32_t Size(HResource) { return 0; }

}  // namespace Platform::SystemResources
