// The system's own executable resources, behind the registered ones (resources.h).
//
// Windows: the resources compiled into the executable from its resource script, through
// FindResourceA, LoadResource, LockResource and SizeofResource of the executable's module.
// Elsewhere executables carry no system resources: Find finds nothing.
//
// The handles are the system's, only passed through; the calls are the system's, with its
// thread rules (any thread).
#pragma once

#include "platform/resources/resources.h"

#include <cstdint>

namespace Platform::SystemResources {

HResource Find(std::uint16_t id, const char* type);
HResourceData Load(HResource res);
const void* Lock(HResourceData data);
std::uint32_t Size(HResource res);

}  // namespace Platform::SystemResources
