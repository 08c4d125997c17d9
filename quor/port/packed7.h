#pragma once
// 7-bit packing for System Exclusive: every byte carries 7 payload bits in its bits 6..0,
// most significant first, and bit 7 is always 0.
//
//   packed16 0x1234:   00010010 00110100 (+5 zero fill bits)
//              wire:   0 0001001  0 0001101  0 0000000   = 09 0D 00
//
// Packed bit k lies in byte start + k / 7 under the mask 0x40 >> (k mod 7).
// A view is made over a CMsgBuffer at a byte boundary for the duration of one field.

#include <cstdint>

#include "quor/port/msg_buffer.h"

namespace Quor::Port {

class CPacked7View {
public:
  explicit CPacked7View(CMsgBuffer& buffer);

  bool ReadBit();
  uint32_t ReadBits(unsigned n);  // 0 <= n <= 32
  uint8_t ReadByte() { return static_cast<uint8_t>(ReadBits(8)); }

  void WriteBit(bool bit);
  void WriteBits(uint32_t value, unsigned n);  // 0 <= n <= 32
  void WriteByte(uint8_t v) { WriteBits(v, 8); }

  uint32_t GetByteCount() const { return m_packedBits / 7; }
  void PadToByte();

private:
  CMsgBuffer& m_buffer;
  uint32_t m_packedBits = 0;
  uint8_t* m_start;
  uint32_t m_limitBytes;  // bytes between start and the buffer's capacity
};

// Field codecs. Each starts at a byte-aligned position and leaves the buffer after the field.
void WritePacked16(CMsgBuffer& buffer, uint16_t value);  // 3 bytes
void WritePacked32(CMsgBuffer& buffer, uint32_t value);  // 5 bytes
uint16_t ReadPacked16(CMsgBuffer& buffer);
uint32_t ReadPacked32(CMsgBuffer& buffer);
// packed: ceil(8n / 7) bytes; plain: the n bytes unchanged.
void WritePackedBytes(CMsgBuffer& buffer, const uint8_t* bytes, uint32_t n, bool packed);
// Packed: unpacks into the shared 1024-byte scratch area and returns it (valid until the next
// call). Plain: a pointer into the buffer's own array. A string longer than the scratch area,
// or longer than the bytes left in the buffer, marks the buffer bad and returns nullptr.
const uint8_t* ReadPackedBytes(CMsgBuffer& buffer, uint32_t n, bool packed);

constexpr uint32_t kUnpackScratchSize = 1024;
// Bytes on the wire of a packed byte string of n bytes.
constexpr uint32_t PackedSize(uint32_t n) { return (8 * n + 6) / 7; }

}  // namespace Quor::Port
