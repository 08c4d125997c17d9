#pragma once
// The instrument's flash: bytes that read 0xFF once erased and can be programmed once per
// erase. Programming a byte that was programmed since its last erase is refused, as a real
// flash would corrupt it.

#include <cstdint>
#include <vector>

namespace Sim {

class CSimFlash {
public:
  enum class EWrite { kOk, kOutside, kNotErased };

  // All bytes erased.
  explicit CSimFlash(uint32_t size);

  uint32_t GetSize() const { return static_cast<uint32_t>(m_bytes.size()); }
  const uint8_t* GetData() const { return m_bytes.data(); }
  bool Contains(uint32_t address, uint32_t length) const {
    return uint64_t{address} + length <= m_bytes.size();
  }

  // Erases [address, address + length); false (and nothing changes) when it is not inside.
  bool Erase(uint32_t address, uint32_t length);
  // Programs the bytes; refused as a whole when any of them lies outside or is not erased.
  EWrite Write(uint32_t address, const uint8_t* data, uint32_t length);
  // Puts bytes in place whatever the flash held: the content it left the factory with.
  void Install(uint32_t address, const uint8_t* data, uint32_t length);

  // Sum of the bytes modulo 65536 (0 when the range is not inside).
  uint16_t Sum16(uint32_t address, uint32_t length) const;

private:
  std::vector<uint8_t> m_bytes;
  std::vector<bool> m_programmed;
};

}  // namespace Sim
