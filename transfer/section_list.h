#pragma once
// The sections of one transfer run, in the order of the image, with what has been sent of each.

#include <cstdint>

class IImageSections;

struct CSectionEntry {
  const uint8_t* data = nullptr;  // inside the image, not owned
  uint32_t checksum = 0;          // sum of the 16-bit block sums sent so far
  uint32_t size = 0;
  uint32_t address = 0;  // target address in the instrument
  uint32_t sent = 0;     // bytes sent so far
  bool erased = false;   // every erase block acknowledged
};

class CSectionList {
public:
  static constexpr uint32_t kMaxSections = 4;

  CSectionList() = default;
  // One entry per used record of the image, in record order.
  explicit CSectionList(const IImageSections& image);

  void Add(const uint8_t* data, uint32_t size, uint32_t address);

  uint32_t GetCount() const { return m_count; }
  uint32_t GetCurrentIndex() const { return m_current; }
  bool IsFinished() const { return m_finished; }
  CSectionEntry& Current() { return m_entries[m_current < kMaxSections ? m_current : 0]; }
  const CSectionEntry& GetEntry(uint32_t index) const { return m_entries[index]; }
  // Moves on to the next section; sets the finished flag after the last one.
  void Advance();
  // Finds two sections that touch one erase block of the given unit (overlapping sections
  // always do). The transfer erases each section's blocks just before writing it, so erasing
  // the second would wipe bytes of the first that were already written. Sizes and the unit
  // must not be 0.
  bool FindSharedEraseBlock(uint32_t unit, uint32_t& first, uint32_t& second) const;

private:
  uint32_t m_count = 0;
  uint32_t m_current = 0;
  bool m_finished = false;
  CSectionEntry m_entries[kMaxSections];
};
