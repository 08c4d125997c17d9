// One entry of the executable's resource table.
//
// Generated sources hold one static CResourceRegistration per embedded file, so
// the table is complete before main() runs. Tests may create one on the stack to
// put a resource in place for their own duration: it shadows an earlier
// registration of the same type and id until it is destroyed.
//
// Threads: construct and destroy only during static initialisation and
// destruction or on one thread while no other thread looks resources up.
#pragma once

#include "platform/resources/resources.h"

#include <cstdint>

namespace Platform {

// What LoadResource hands out: the bytes and their length.
struct SResourceBlock {
  const unsigned char* bytes;
  std::uint32_t size;
};

class CResourceRegistration {
public:
  // type must outlive the registration (a string literal in generated code);
  // bytes must stay valid and unchanged for as long as the registration lives.
  CResourceRegistration(const char* type, std::uint16_t id, const void* bytes, std::uint32_t size);
  ~CResourceRegistration();

  CResourceRegistration(const CResourceRegistration&) = delete;
  CResourceRegistration& operator=(const CResourceRegistration&) = delete;

  const char* GetType() const { return m_Type; }
  std::uint16_t GetId() const { return m_Id; }
  const SResourceBlock& GetBlock() const { return m_Block; }

  // The most recently registered entry, then older ones through GetNext().
  static const CResourceRegistration* First();
  const CResourceRegistration* GetNext() const { return m_Next; }

private:
  const char* m_Type;
  std::uint16_t m_Id;
  SResourceBlock m_Block;
  CResourceRegistration* m_Next = nullptr;
};

}  // namespace Platform
