#pragma once
// A single-producer, single-consumer ring of byte records, lock-free on both sides, so that
// a real-time thread can hand received bytes to the delivery thread without blocking or
// allocating. Each record is stored as a 4-byte length followed by its bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Platform::Midi::Detail {

class CByteRing {
public:
  // capacity: bytes, rounded up to a power of two.
  explicit CByteRing(size_t capacity);

  // Producer side. Stores the record whole, or returns false and stores nothing when it does
  // not fit.
  bool Push(const uint8_t* bytes, uint32_t length) noexcept;

  // Consumer side. Moves the oldest record into out (whose capacity is reused) and returns
  // true, or returns false when the ring is empty.
  bool Pop(std::vector<uint8_t>& out);
  bool Empty() const noexcept;

  size_t GetCapacity() const { return m_mask + 1; }

private:
  void CopyIn(size_t position, const uint8_t* bytes, size_t length) noexcept;
  void CopyOut(size_t position, uint8_t* bytes, size_t length) const noexcept;

  std::unique_ptr<uint8_t[]> m_data;
  size_t m_mask;
  std::atomic<size_t> m_head{0};  // written by the producer: total bytes stored
  std::atomic<size_t> m_tail{0};  // written by the consumer: total bytes taken
};

}  // namespace Platform::Midi::Detail
