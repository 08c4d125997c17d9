#include "platform/resources/resources.h"

#include "platform/resources/resource_registration.h"
#include "platform/resources/system_resources.h"

namespace Platform {

namespace {

// Zero-initialised before any dynamic initialisation, so generated
// registrations in any translation unit can link themselves in.
CResourceRegistration* g_First = nullptr;

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameTypeName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldAscii(*a) != FoldAscii(*b)) return false;
  }
  return *a == *b;
}

// The registration a handle names, or null when it names a system resource: handles of both
// kinds are told apart by walking the (short) table.
const CResourceRegistration* Registered(HResource res) {
  for (const CResourceRegistration* r = g_First; r != nullptr; r = r->GetNext()) {
    if (reinterpret_cast<HResource>(r) == res) return r;
  }
  return nullptr;
}

const SResourceBlock* RegisteredBlock(HResourceData data) {
  for (const CResourceRegistration* r = g_First; r != nullptr; r = r->GetNext()) {
    if (reinterpret_cast<HResourceData>(&r->GetBlock()) == data) return &r->GetBlock();
  }
  return nullptr;
}

}  // namespace

CResourceRegistration::CResourceRegistration(const char* type, std::uint16_t id, const void* bytes, std::uint32_t size)
    : m_Type(type), m_Id(id), m_Block{static_cast<const unsigned char*>(bytes), size}, m_Next(g_First) {
  g_First = this;
}

CResourceRegistration::~CResourceRegistration() {
  for (CResourceRegistration** link = &g_First; *link != nullptr; link = &(*link)->m_Next) {
    if (*link == this) {
      *link = m_Next;
      break;
    }
  }
}

const CResourceRegistration* CResourceRegistration::First() { return g_First; }

// Registered resources first; what is not registered is the system's (system_resources.h).
HResource FindResource(std::uint16_t id, const char* type) {
  if (type == nullptr) return nullptr;
  for (const CResourceRegistration* r = CResourceRegistration::First(); r != nullptr; r = r->GetNext()) {
    if (r->GetId() == id && r->GetType() != nullptr && SameTypeName(r->GetType(), type))
      return reinterpret_cast<HResource>(r);
  }
  return SystemResources::Find(id, type);
}

HResourceData LoadResource(HResource res) {
  if (const CResourceRegistration* r = Registered(res)) return reinterpret_cast<HResourceData>(&r->GetBlock());
  return res != nullptr ? SystemResources::Load(res) : nullptr;
}

const void* LockResource(HResourceData data) {
  if (const SResourceBlock* block = RegisteredBlock(data)) return block->bytes;
  return data != nullptr ? SystemResources::Lock(data) : nullptr;
}

std::uint32_t SizeofResource(HResource res) {
  if (const CResourceRegistration* r = Registered(res)) return r->GetBlock().size;
  return res != nullptr ? SystemResources::Size(res) : 0;
}

}  // namespace Platform
