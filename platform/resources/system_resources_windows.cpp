/*
 * Forwards each resource step to the Windows call behind it, casting between the layer's opaque
 * handles and the system's without reading through them.
 */
#include "platform/resources/system_resources.h"

#include <windows.h>

namespace Platform::SystemResources {

// The executable's own module (a null module names it).
HResource Find(std::uint16_t id, const char* type) {
  // MAKEINTRESOURCEA carries the number inside the pointer argument, so id 7 is looked up as an
  // integer, not as text.
  return reinterpret_cast<HResource>(::FindResourceA(nullptr, MAKEINTRESOURCEA(id), type));
}

HResourceData Load(HResource res) {
  return reinterpret_cast<HResourceData>(
      ::LoadResource(nullptr, reinterpret_cast<HRSRC>(const_cast<SResourceHandle*>(res))));
}

const void* Lock(HResourceData data) {
  return ::LockResource(reinterpret_cast<HGLOBAL>(const_cast<SResourceDataHandle*>(data)));
}

std::uint32_t Size(HResource res) {
  return ::SizeofResource(nullptr, reinterpret_cast<HRSRC>(const_cast<SResourceHandle*>(res)));
}

}  // namespace Platform::SystemResources
