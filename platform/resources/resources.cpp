#include "platform/resources/resources.h"

#include "platform/resources/resource_registration.h"

namespace Platform
{

namespace
{

// Zero-initialised before any dynamic initialisation, so generated
// registrations in any translation unit can link themselves in.
CResourceRegistration* g_First = nullptr;

char FoldAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameTypeName(const char* a, const char* b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
    {
        if (FoldAscii(*a) != FoldAscii(*b))
            return false;
    }
    return *a == *b;
}

} // namespace

CResourceRegistration::CResourceRegistration(const char* type, std::uint16_t id, const void* bytes, std::uint32_t size)
    : m_Type(type), m_Id(id), m_Block{static_cast<const unsigned char*>(bytes), size}, m_Next(g_First)
{
    g_First = this;
}

CResourceRegistration::~CResourceRegistration()
{
    for (CResourceRegistration** link = &g_First; *link != nullptr; link = &(*link)->m_Next)
    {
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
    }
}

const CResourceRegistration* CResourceRegistration::First()
{
    return g_First;
}

HResource FindResource(std::uint16_t id, const char* type)
{
    if (type == nullptr)
        return nullptr;
    for (const CResourceRegistration* r = CResourceRegistration::First(); r != nullptr; r = r->GetNext())
    {
        if (r->GetId() == id && r->GetType() != nullptr && SameTypeName(r->GetType(), type))
            return r;
    }
    return nullptr;
}

HResourceData LoadResource(HResource res)
{
    return res != nullptr ? &res->GetBlock() : nullptr;
}

const void* LockResource(HResourceData data)
{
    return data != nullptr ? data->bytes : nullptr;
}

std::uint32_t SizeofResource(HResource res)
{
    return res != nullptr ? res->GetBlock().size : 0;
}

} // namespace Platform
