/*
 * Converts integers and byte strings to and from a form with seven payload bits per byte. Each
 * field function first has Reserve check alignment and room for the whole field, then lays a
 * CPacked7View over the buffer at its current position. The view counts its own payload bits and
 * never moves the buffer's cursor, so the function must set that cursor past the field at the end.
 * Fill bits complete the last byte, which lets the next field start on a byte boundary.
 */
#include "quor/port/packed7.h"

namespace Quor::Port {

namespace {

// One area per thread: the system decodes on one thread only, but an instrument simulator
// may decode on another, and the two must not overwrite each other's byte strings.
thread_local uint8_t t_unpackScratch[kUnpackScratchSize];

// The narrowing loses nothing for counts that Reserve has accepted, because their bit total is at
// most the 32-bit Remaining().
constexpr uint32_t BitsOf(uint64_t bytes) { return static_cast<uint32_t>(bytes * 8); }

// True when `bytes` whole bytes fit at a byte-aligned position; marks the buffer bad otherwise.
bool Reserve(CMsgBuffer& buffer, uint64_t bytes) {
  if (buffer.GetBitPos() % 8 != 0 || bytes * 8 > buffer.Remaining()) {
    buffer.SetBad();
    return false;
  }
  return true;
}

}  // namespace

CPacked7View::CPacked7View(CMsgBuffer& buffer) : m_buffer(buffer) {
  const uint32_t position = buffer.GetBitPos();
  const uint32_t capacityBytes = buffer.GetCapacity() / 8;
  const uint32_t startByte = position / 8;
  // An unaligned or out-of-range position leaves a view with a limit of 0 bytes, so every later
  // access of one or more bits is refused before m_start is used.
  const bool usable = position % 8 == 0 && startByte <= capacityBytes;
  if (!usable) buffer.SetBad();
  m_start = buffer.GetData() + (usable ? startByte : 0);
  m_limitBytes = usable ? capacityBytes - startByte : 0;
}

bool CPacked7View::ReadBit() { return ReadBits(1) != 0; }

uint32_t CPacked7View::ReadBits(unsigned n) {
  if (n == 0) return 0;
  // Rounds the payload bits up to whole wire bytes, counting those already used: 16 bits from the
  // start need (0 + 16 + 6) / 7 = 3 bytes. A refused read does not advance m_packedBits.
  if (n > 32 || (static_cast<uint64_t>(m_packedBits) + n + 6) / 7 > m_limitBytes) {
    m_buffer.SetBad();
    return 0;
  }
  uint32_t result = 0;
  while (n > 0) {
    const uint32_t index = m_packedBits / 7;
    const unsigned offset = m_packedBits % 7;
    // Each pass takes what is left in the current wire byte, or less if the field ends there.
    // Reading 16 bits from the start takes 7, 7 and 2; the last pass has shift 5, as its two bits
    // sit at the top of the seven.
    const unsigned take = n < 7 - offset ? n : 7 - offset;
    const unsigned shift = 7 - offset - take;
    const uint32_t chunk = (m_start[index] >> shift) & ((1u << take) - 1u);
    result = (result << take) | chunk;
    m_packedBits += take;
    n -= take;
  }
  return result;
}

void CPacked7View::WriteBit(bool bit) { WriteBits(bit ? 1u : 0u, 1); }

void CPacked7View::WriteBits(uint32_t value, unsigned n) {
  if (n == 0) return;
  if (n > 32 || (static_cast<uint64_t>(m_packedBits) + n + 6) / 7 > m_limitBytes) {
    m_buffer.SetBad();
    return;
  }
  while (n > 0) {
    const uint32_t index = m_packedBits / 7;
    const unsigned offset = m_packedBits % 7;
    const unsigned take = n < 7 - offset ? n : 7 - offset;
    const unsigned shift = 7 - offset - take;
    // Takes the highest bits still unwritten and drops anything in value above the n requested.
    // Payload bits outside the mask survive, which is how consecutive fields can share a wire
    // byte.
    const uint32_t chunk = (value >> (n - take)) & ((1u << take) - 1u);
    const uint8_t mask = static_cast<uint8_t>(((1u << take) - 1u) << shift);
    // Bit 7 is cleared whenever the view writes into a byte.
    const uint8_t kept = static_cast<uint8_t>(m_start[index] & 0x7F & ~mask);
    m_start[index] = static_cast<uint8_t>(kept | (chunk << shift));
    m_packedBits += take;
    n -= take;
  }
}

void CPacked7View::PadToByte() {
  // After 16 bits this gives 5, after 32 bits 3, and on a full byte 0, where the outer % 7
  // prevents a needless fill of 7.
  const unsigned fill = (7 - m_packedBits % 7) % 7;
  WriteBits(0, fill);
}

void WritePacked16(CMsgBuffer& buffer, uint16_t value) {
  if (!Reserve(buffer, 3)) return;
  const uint32_t start = buffer.GetBitPos();
  CPacked7View view(buffer);
  view.WriteBits(value, 16);
  // GetByteCount rounds down, so without the padding 16 bits would count as 2 bytes and the next
  // field would overwrite the third. Padding also clears whatever the array held in those bits.
  view.PadToByte();
  buffer.SetBitPos(start + view.GetByteCount() * 8);
}

void WritePacked32(CMsgBuffer& buffer, uint32_t value) {
  if (!Reserve(buffer, 5)) return;
  const uint32_t start = buffer.GetBitPos();
  CPacked7View view(buffer);
  view.WriteBits(value, 32);
  view.PadToByte();
  buffer.SetBitPos(start + view.GetByteCount() * 8);
}

uint16_t ReadPacked16(CMsgBuffer& buffer) {
  if (!Reserve(buffer, 3)) return 0;
  const uint32_t start = buffer.GetBitPos();
  CPacked7View view(buffer);
  const uint16_t value = static_cast<uint16_t>(view.ReadBits(16));
  // Reading the fill brings the view to 21 bits, so that GetByteCount gives 3 and the cursor lands
  // behind the field.
  view.ReadBits(5);  // fill bits, not checked
  buffer.SetBitPos(start + view.GetByteCount() * 8);
  return value;
}

uint32_t ReadPacked32(CMsgBuffer& buffer) {
  if (!Reserve(buffer, 5)) return 0;
  const uint32_t start = buffer.GetBitPos();
  CPacked7View view(buffer);
  const uint32_t value = view.ReadBits(32);
  view.ReadBits(3);  // fill bits, not checked
  buffer.SetBitPos(start + view.GetByteCount() * 8);
  return value;
}

void WritePackedBytes(CMsgBuffer& buffer, const uint8_t* bytes, uint32_t n, bool packed) {
  if (n == 0) return;
  if (bytes == nullptr) {
    buffer.SetBad();
    return;
  }
  // Computed in 64 bits, because 8 * n would wrap in 32 bits for a large n and let Reserve accept
  // too small a size.
  const uint64_t wireBytes = packed ? (8ull * n + 6) / 7 : n;
  if (!Reserve(buffer, wireBytes)) return;
  if (!packed) {
    for (uint32_t i = 0; i < n; ++i) buffer.WriteByte(bytes[i]);
    return;
  }
  const uint32_t start = buffer.GetBitPos();
  CPacked7View view(buffer);
  // Seven source bytes fill eight wire bytes exactly; write 56 bits at a time where possible.
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    view.WriteBits(static_cast<uint32_t>(bytes[i]) << 24 | static_cast<uint32_t>(bytes[i + 1]) << 16 |
                       static_cast<uint32_t>(bytes[i + 2]) << 8 | bytes[i + 3],
                   32);
  }
  // At most three bytes remain. The view continues in mid-byte if need be: one group of 32 bits
  // ends 4 bits into its fifth wire byte.
  for (; i < n; ++i) view.WriteByte(bytes[i]);
  view.PadToByte();
  buffer.SetBitPos(start + view.GetByteCount() * 8);
}

const uint8_t* ReadPackedBytes(CMsgBuffer& buffer, uint32_t n, bool packed) {
  // The limit holds for the plain form too, although that form does not use the scratch area.
  if (n > kUnpackScratchSize) {
    buffer.SetBad();
    return nullptr;
  }
  const uint64_t wireBytes = packed ? (8ull * n + 6) / 7 : n;
  if (!Reserve(buffer, wireBytes)) return nullptr;
  if (!packed) {
    // Nothing is copied here: the result points at the received bytes, so it changes if the array
    // is overwritten and lives only as long as the array.
    const uint8_t* at = buffer.GetData() + buffer.GetBitPos() / 8;
    buffer.SetBitPos(buffer.GetBitPos() + BitsOf(n));
    return at;
  }
  const uint32_t start = buffer.GetBitPos();
  CPacked7View view(buffer);
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint32_t word = view.ReadBits(32);
    t_unpackScratch[i] = static_cast<uint8_t>(word >> 24);
    t_unpackScratch[i + 1] = static_cast<uint8_t>(word >> 16);
    t_unpackScratch[i + 2] = static_cast<uint8_t>(word >> 8);
    t_unpackScratch[i + 3] = static_cast<uint8_t>(word);
  }
  for (; i < n; ++i) t_unpackScratch[i] = view.ReadByte();
  view.ReadBits((7 - (8 * n) % 7) % 7);  // fill bits, skipped
  // The end comes from wireBytes, the size that was reserved: 3 bytes are 24 bits, plus 4 fill
  // bits, so the cursor moves on by 4 bytes.
  buffer.SetBitPos(start + BitsOf(wireBytes));
  return t_unpackScratch;
}

}  // namespace Quor::Port
