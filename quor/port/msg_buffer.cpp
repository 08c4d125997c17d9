/*
 * Moves fields of up to 32 bits between integers and a byte array at any bit position. The
 * sequential calls work at m_bitPos and advance it only on success, while the At calls take a
 * position of their own and leave the cursor alone. Each access is range-checked before GetBits,
 * PutBitsKeeping or a direct store touches the array, since those helpers check nothing
 * themselves. A failure clears m_good, and nothing here sets it again.
 */
#include "quor/port/msg_buffer.h"

namespace Quor::Port {

namespace {

// kTopMask[k] keeps the k most significant bits of a byte.
constexpr uint8_t kTopMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};

// The shift is done in unsigned, so n = 8 gives 256 - 1 = 0xFF.
constexpr uint8_t LowMask(unsigned n) { return static_cast<uint8_t>((1u << n) - 1u); }

// The sum is taken in 64 bits, so a position near 2^32 cannot wrap round and appear to be in
// range.
bool InRange(uint32_t position, unsigned n, uint32_t capacity) {
  return static_cast<uint64_t>(position) + n <= capacity;
}

// n <= 8 bits at position, known to lie inside the array.
uint8_t GetBits(const uint8_t* data, uint32_t position, unsigned n) {
  const uint32_t index = position / 8;
  // s is how many bits of the field spill into the next byte; zero or less means it ends in this
  // one. Position 6 with n = 5 gives s = 3: two bits come from the end of this byte and three from
  // the top of the next.
  const int s = static_cast<int>(position % 8) + static_cast<int>(n) - 8;
  if (s <= 0) return static_cast<uint8_t>((data[index] >> -s) & LowMask(n));
  const unsigned wide = (static_cast<unsigned>(data[index]) << s) | (data[index + 1] >> (8 - s));
  return static_cast<uint8_t>(wide & LowMask(n));
}

// Replaces n <= 8 bits at position; every other bit stays.
void PutBitsKeeping(uint8_t* data, uint32_t position, uint8_t value, unsigned n) {
  const uint32_t index = position / 8;
  const int s = static_cast<int>(position % 8) + static_cast<int>(n) - 8;
  value &= LowMask(n);
  if (s <= 0) {
    const uint8_t mask = static_cast<uint8_t>(LowMask(n) << -s);
    data[index] = static_cast<uint8_t>((data[index] & ~mask) | (value << -s));
    return;
  }
  // The first byte takes the upper n - s bits of the value in its lowest places, the second the
  // remaining s bits in its highest.
  const uint8_t firstMask = LowMask(n - static_cast<unsigned>(s));
  data[index] = static_cast<uint8_t>((data[index] & ~firstMask) | (value >> s));
  const uint8_t secondMask = static_cast<uint8_t>(LowMask(static_cast<unsigned>(s)) << (8 - s));
  data[index + 1] = static_cast<uint8_t>((data[index + 1] & ~secondMask) | ((value << (8 - s)) & secondMask));
}

}  // namespace

uint32_t CMsgBuffer::SetBitPos(uint32_t position) {
  // The position is not checked here. One beyond the capacity is stored as it is, and the next
  // read or write of one or more bits then fails in Fits.
  const uint32_t previous = m_bitPos;
  m_bitPos = position;
  return previous;
}

uint8_t CMsgBuffer::ReadBits(unsigned n) {
  if (n == 0) return 0;
  if (n > 8 || !Fits(n)) {
    m_good = false;
    return 0;
  }
  const uint8_t value = GetBits(m_data, m_bitPos, n);
  m_bitPos += n;
  return value;
}

uint16_t CMsgBuffer::ReadU16() {
  // Testing all 16 bits first makes the read all or nothing: with one byte left the cursor stays
  // put, instead of consuming that byte and failing on the second.
  if (!Fits(16)) {
    m_good = false;
    return 0;
  }
  const uint16_t hi = ReadByte();
  return static_cast<uint16_t>((hi << 8) | ReadByte());
}

uint32_t CMsgBuffer::ReadU32() {
  if (!Fits(32)) {
    m_good = false;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | ReadByte();
  return value;
}

uint32_t CMsgBuffer::ReadBitsAt(uint32_t position, unsigned n) const {
  if (n == 0) return 0;
  if (n > 32 || !InRange(position, n, m_capacity)) {
    m_good = false;
    return 0;
  }
  uint32_t result = 0;
  while (n >= 8) {
    result = (result << 8) | GetBits(m_data, position, 8);
    position += 8;
    n -= 8;
  }
  // The last n < 8 bits are appended below the whole bytes, so a 12-bit read is 8 bits shifted up
  // by 4, then 4 more.
  if (n > 0) result = (result << n) | GetBits(m_data, position, n);
  return result;
}

void CMsgBuffer::WriteBits(uint8_t value, unsigned n) {
  if (n == 0) return;
  if (n > 8 || !Fits(n)) {
    m_good = false;
    return;
  }
  value &= LowMask(n);
  const uint32_t index = m_bitPos / 8;
  const unsigned offset = m_bitPos % 8;
  const int s = static_cast<int>(offset + n) - 8;
  if (s <= 0) {
    // The bits after the field in this byte become 0: the buffer is written front to back.
    m_data[index] = static_cast<uint8_t>((m_data[index] & kTopMask[offset]) | (value << -s));
  } else {
    m_data[index] = static_cast<uint8_t>((m_data[index] & kTopMask[offset]) | (value >> s));
    // The rest of the second byte becomes 0 as well, so going back to rewrite a field in the
    // middle needs WriteBitsAt, which keeps its neighbours.
    m_data[index + 1] = static_cast<uint8_t>((value << (8 - s)) & 0xFF);
  }
  m_bitPos += n;
}

void CMsgBuffer::WriteU16(uint16_t v) {
  if (!Fits(16)) {
    m_good = false;
    return;
  }
  WriteByte(static_cast<uint8_t>(v >> 8));
  WriteByte(static_cast<uint8_t>(v));
}

void CMsgBuffer::WriteU32(uint32_t v) {
  // Checked as a whole, so a value that does not fit leaves no leading bytes behind.
  if (!Fits(32)) {
    m_good = false;
    return;
  }
  WriteByte(static_cast<uint8_t>(v >> 24));
  WriteByte(static_cast<uint8_t>(v >> 16));
  WriteByte(static_cast<uint8_t>(v >> 8));
  WriteByte(static_cast<uint8_t>(v));
}

void CMsgBuffer::WriteBitsAt(uint32_t position, uint32_t value, unsigned n) {
  if (n == 0) return;
  if (n > 32 || !InRange(position, n, m_capacity)) {
    m_good = false;
    return;
  }
  // From the most significant end, 8 bits at a time, then the rest.
  while (n > 0) {
    const unsigned take = n >= 8 ? 8 : n;
    PutBitsKeeping(m_data, position, static_cast<uint8_t>(value >> (n - take)), take);
    position += take;
    n -= take;
  }
}

}  // namespace Quor::Port
