#pragma once
// The two checksums of the wire: the frame's check byte and the image transfer's section sum.

#include <cstdint>

namespace Quor::Port {

// CRC-16/CCITT-FALSE when start is 0xFFFF (polynomial 0x1021, MSB first, no final xor).
uint16_t Crc16(const uint8_t* data, uint32_t length, uint16_t start);
// Start plus every byte, modulo 65536.
uint16_t Sum16(const uint8_t* data, uint32_t length, uint16_t start);

// The check byte of a frame whose bytes before it are data[0 .. length): the top seven bits of
// their Crc16 from 0xFFFF, so that it stays below 0x80 inside the System Exclusive message.
inline uint8_t FrameCheck(const uint8_t* data, uint32_t length) {
  return static_cast<uint8_t>((Crc16(data, length, 0xFFFF) >> 9) & 0x7F);
}

}  // namespace Quor::Port
