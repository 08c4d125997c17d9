#include "sim/sim_flash.h"

#include <algorithm>

namespace Sim {

CSimFlash::CSimFlash(uint32_t size) : m_bytes(size, 0xFF), m_programmed(size, false) {}

bool CSimFlash::Erase(uint32_t address, uint32_t length) {
  if (!Contains(address, length)) return false;
  std::fill_n(m_bytes.begin() + address, length, uint8_t{0xFF});
  std::fill_n(m_programmed.begin() + address, length, false);
  return true;
}

CSimFlash::EWrite CSimFlash::Write(uint32_t address, const uint8_t* data, uint32_t length) {
  if (!Contains(address, length)) return EWrite::kOutside;
  for (uint32_t i = 0; i < length; ++i)
    if (m_programmed[address + i]) return EWrite::kNotErased;
  std::copy_n(data, length, m_bytes.begin() + address);
  std::fill_n(m_programmed.begin() + address, length, true);
  return EWrite::kOk;
}

void CSimFlash::Install(uint32_t address, const uint8_t* data, uint32_t length) {
  if (!Contains(address, length)) return;
  std::copy_n(data, length, m_bytes.begin() + address);
  std::fill_n(m_programmed.begin() + address, length, true);
}

uint16_t CSimFlash::Sum16(uint32_t address, uint32_t length) const {
  if (!Contains(address, length)) return 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum += m_bytes[address + i];
  return static_cast<uint16_t>(sum);
}

}  // namespace Sim
