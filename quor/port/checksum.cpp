#include "quor/port/checksum.h"

#include <array>

namespace Quor::Port {

namespace {

constexpr std::array<uint16_t, 256> MakeCrcTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
    table[i] = static_cast<uint16_t>(crc);
  }
  return table;
}

// Entry i is the CRC (polynomial 0x1021, start 0) of the single byte i. Constant-initialised,
// so no other static initialiser can ever see it empty.
constexpr std::array<uint16_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint16_t Crc16(const uint8_t* data, uint32_t length, uint16_t start) {
  uint16_t crc = start;
  for (uint32_t i = 0; i < length; ++i) {
    crc = static_cast<uint16_t>(((crc << 8) & 0xFFFF) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
  }
  return crc;
}

uint16_t Sum16(const uint8_t* data, uint32_t length, uint16_t start) {
  uint32_t sum = start;
  for (uint32_t i = 0; i < length; ++i) sum += data[i];
  return static_cast<uint16_t>(sum);
}

}  // namespace Quor::Port
