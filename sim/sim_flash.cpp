/*
 * Keeps the flash as a byte array in which each operation first checks its whole range, so a
 * request that runs past the end changes nothing.
 */
#include "sim/sim_flash.h"

#include <algorithm>

namespace Sim {

CSimFlash::CSimFlash(uint32_t size) : m_bytes(size, 0xFF) {}

bool CSimFlash::Erase(uint32_t address, uint32_t length) {
  if (!Contains(address, length)) return false;
  std::fill_n(m_bytes.begin() + address, length, uint8_t{0xFF});
  return true;
}

CSimFlash::SProgram CSimFlash::Program(uint32_t address, const uint8_t* data, uint32_t length) {
  SProgram result;
  if (!Contains(address, length)) return result;
  result.inside = true;
  for (uint32_t i = 0; i < length; ++i) {
    uint8_t& cell = m_bytes[address + i];
    // Old 0xF0 with data 0x3C gives 0x30 and counts as wrong; over erased 0xFF the result is 0x3C.
    cell = static_cast<uint8_t>(cell & data[i]);
    if (cell != data[i]) ++result.wrong;
  }
  return result;
}

void CSimFlash::Install(uint32_t address, const uint8_t* data, uint32_t length) {
  if (!Contains(address, length)) return;
  std::copy_n(data, length, m_bytes.begin() + address);
}

uint16_t CSimFlash::Sum16(uint32_t address, uint32_t length) const {
  if (!Contains(address, length)) return 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += m_bytes[address + i];
  // Keeps the low 16 bits: 258 bytes of 0xFF sum to 65790, which returns 254.
  return static_cast<uint16_t>(sum);
}

}  // namespace Sim
