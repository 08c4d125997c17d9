/*
 * Keeps records in a power-of-two buffer addressed by two running byte counts, head and tail, that
 * are masked only on access. Push writes the length and the bytes and then publishes head; Pop
 * copies them out and then publishes tail, so each side stores only its own count.
 */
#include "platform/midi/layer/byte_ring.h"

#include <algorithm>
#include <cstring>

namespace Platform::Midi::Detail {
namespace {

size_t RoundUpPow2(size_t n) {
  size_t p = 64;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

CByteRing::CByteRing(size_t capacity) : m_data(new uint8_t[RoundUpPow2(capacity)]), m_mask(RoundUpPow2(capacity) - 1) {}

void CByteRing::CopyIn(size_t position, const uint8_t* bytes, size_t length) noexcept {
  size_t at = position & m_mask;
  // At position 60 of a 64-byte ring, 10 bytes split into 4 at the end and 6 at the start.
  size_t first = std::min(length, m_mask + 1 - at);
  std::memcpy(&m_data[at], bytes, first);
  if (length > first) std::memcpy(&m_data[0], bytes + first, length - first);
}

void CByteRing::CopyOut(size_t position, uint8_t* bytes, size_t length) const noexcept {
  size_t at = position & m_mask;
  size_t first = std::min(length, m_mask + 1 - at);
  std::memcpy(bytes, &m_data[at], first);
  if (length > first) std::memcpy(bytes + first, &m_data[0], length - first);
}

bool CByteRing::Push(const uint8_t* bytes, uint32_t length) noexcept {
  size_t head = m_head.load(std::memory_order_relaxed);
  size_t tail = m_tail.load(std::memory_order_acquire);
  size_t need = sizeof(uint32_t) + length;
  // With 64 bytes, head 100 and tail 50, 14 are free: a 10-byte record just fits, its length
  // taking 4.
  if (need > (m_mask + 1) - (head - tail)) return false;
  CopyIn(head, reinterpret_cast<const uint8_t*>(&length), sizeof length);
  if (length > 0) CopyIn(head + sizeof length, bytes, length);
  m_head.store(head + need, std::memory_order_release);
  return true;
}

bool CByteRing::Empty() const noexcept {
  return m_head.load(std::memory_order_acquire) == m_tail.load(std::memory_order_relaxed);
}

bool CByteRing::Pop(std::vector<uint8_t>& out) {
  size_t tail = m_tail.load(std::memory_order_relaxed);
  size_t head = m_head.load(std::memory_order_acquire);
  if (head == tail) return false;
  uint32_t length = 0;
  CopyOut(tail, reinterpret_cast<uint8_t*>(&length), sizeof length);
  out.resize(length);
  if (length > 0) CopyOut(tail + sizeof length, out.data(), length);
  // Last, since the producer may overwrite the record once it sees the new tail; if the resize
  // throws, the record stays.
  m_tail.store(tail + sizeof length + length, std::memory_order_release);
  return true;
}

}  // namespace Platform::Midi::Detail
