// Executable resources: typed, numbered blocks of bytes built into the executable.
//
// The four operations keep the shape and the failure semantics of the Windows
// resource interface so that callers walk the same steps (find, load, lock, size)
// and can report which one failed. Resources are registered by the sources that
// trelm_embed_resources() generates at build time (see resource_registration.h);
// the executable is the only module, so there is no module argument.
//
// On Windows the executable's own resources (compiled in from its resource
// script) are found too, through the system's calls of the same names, after
// the registered ones: a registration shadows a compiled-in resource of the
// same type and id. Elsewhere only registered resources exist.
//
// Every operation returns null (or 0) instead of failing loudly: a missing
// resource is a normal, reportable outcome for the caller.
//
// Threads: lookups may come from any thread once static initialisation is over;
// registrations happen during static initialisation (generated sources) or on
// the thread that runs the tests, never concurrently with lookups.
#pragma once

#include <cstdint>

namespace Platform {

struct SResourceHandle;
struct SResourceDataHandle;

// Names a found resource (the counterpart of HRSRC). Null when not found.
using HResource = const SResourceHandle*;
// Names a loaded resource (the counterpart of the handle LoadResource gives).
using HResourceData = const SResourceDataHandle*;

// Looks up the resource with the integer id and the type name. Type names
// compare without regard to ASCII case, as on Windows ("BIN" finds "bin").
// Returns null when no registered resource matches or type is null. When
// several match, the one registered last wins.
HResource FindResource(std::uint16_t id, const char* type);

// Returns the loaded resource, or null when res is null.
HResourceData LoadResource(HResource res);

// Returns the address of the resource's first byte, or null when data is
// null. The bytes live as long as the registration (for generated resources:
// the whole run); nothing needs freeing.
const void* LockResource(HResourceData data);

// Returns the resource's size in bytes, or 0 when res is null.
std::uint32_t SizeofResource(HResource res);

}  // namespace Platform
