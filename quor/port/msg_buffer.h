#pragma once
// A bit cursor over a caller-owned byte array, in which every message is built and parsed.
//
// Bit p lies in byte p / 8 at bit 7 - (p mod 8): the most significant bit of a byte comes
// first, and a field of n bits is stored most significant bit first. Multi-byte values are
// big-endian.
//
// The buffer never writes past its capacity and never reads past it: an access that would
// pass the end does nothing (a read gives 0), and sets a flag that stays set (good() == false).
// A decoder therefore reads a received frame freely and checks good() once at the end.

#include <cstddef>
#include <cstdint>

namespace Quor::Port {

class CMsgBuffer {
public:
  // capacityBits: the size of the array in bits (bytes * 8).
  CMsgBuffer(uint8_t* data, uint32_t capacityBits) : m_bitPos(0), m_data(data), m_capacity(capacityBits) {}

  uint32_t GetBitPos() const { return m_bitPos; }
  uint32_t SetBitPos(uint32_t position);  // returns the previous position
  uint32_t GetCapacity() const { return m_capacity; }
  uint8_t* GetData() const { return m_data; }

  // False once any read or write would have passed the capacity.
  bool good() const { return m_good; }
  void SetBad() { m_good = false; }
  // Bits left between the position and the capacity.
  uint32_t Remaining() const { return m_bitPos <= m_capacity ? m_capacity - m_bitPos : 0; }

  uint8_t ReadBits(unsigned n);  // 1 <= n <= 8
  uint8_t ReadByte() { return ReadBits(8); }
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint32_t ReadBitsAt(uint32_t position, unsigned n) const;  // 1 <= n <= 32; position unchanged
  // True when n more bits fit between the position and the capacity.
  bool Fits(uint32_t n) const { return static_cast<uint64_t>(m_bitPos) + n <= m_capacity; }

  void WriteBits(uint8_t value, unsigned n);  // 1 <= n <= 8, value < 2^n
  void WriteByte(uint8_t v) { WriteBits(v, 8); }
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteBitsAt(uint32_t position, uint32_t value, unsigned n);  // 1 <= n <= 32; position unchanged

private:
  uint32_t m_bitPos;
  uint8_t* m_data;
  uint32_t m_capacity;
  // Mutable so that the const ReadBitsAt can report a read past the end as well.
  mutable bool m_good = true;
};

}  // namespace Quor::Port
