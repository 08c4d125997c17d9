#pragma once
// The instrument's flash, as NOR flash behaves: an erase sets every byte of a block to 0xFF,
// and programming can only clear bits, so a byte becomes old AND data. Bytes programmed over
// flash that was not erased come out wrong, and only the section checksum, the boot code's
// check or a comparison with the image shows it.

#include <cstdint>
#include <vector>

namespace Sim {

class CSimFlash {
public:
  struct SProgram {
    bool inside = false;  // false: nothing was programmed
    uint32_t wrong = 0;   // bytes that came out other than the data
  };

  // All bytes erased.
  explicit CSimFlash(uint32_t size);

  uint32_t GetSize() const { return static_cast<uint32_t>(m_bytes.size()); }
  const uint8_t* GetData() const { return m_bytes.data(); }
  bool Contains(uint32_t address, uint32_t length) const { return uint64_t{address} + length <= m_bytes.size(); }

  // Erases [address, address + length); false (and nothing changes) when it is not inside.
  bool Erase(uint32_t address, uint32_t length);
  // Programs the bytes (old AND data); nothing when any of them lies outside.
  SProgram Program(uint32_t address, const uint8_t* data, uint32_t length);
  // Puts bytes in place whatever the flash held: the content it left the factory with.
  void Install(uint32_t address, const uint8_t* data, uint32_t length);

  // Sum of the bytes modulo 65536 (0 when the range is not inside).
  uint16_t Sum16(uint32_t address, uint32_t length) const;

private:
  std::vector<uint8_t> m_bytes;
};

}  // namespace Sim
