/*
 * Builds a run's section list from the image's used records, steps through it, and compares the
 * sections' erase block ranges pairwise.
 */
#include "transfer/section_list.h"

#include "transfer/image_sections.h"

CSectionList::CSectionList(const IImageSections& image) {
  for (int i = 0; i < IImageSections::kRecords; ++i) {
    if (image.IsSectionUsed(i)) {
      // Data, size and address are looked up by the record's type, not its index.
      const uint32_t type = image.GetSectionType(i);
      Add(image.GetSectionData(type), image.GetSectionSize(type), image.GetAddress(type));
    }
  }
}

void CSectionList::Add(const uint8_t* data, uint32_t size, uint32_t address) {
  // Entries past the fourth are dropped silently.
  if (m_count >= kMaxSections) {
    return;
  }
  CSectionEntry& entry = m_entries[m_count++];
  entry = CSectionEntry{};
  entry.data = data;
  entry.size = size;
  entry.address = address;
}

void CSectionList::Advance() {
  ++m_current;
  // An empty list also reads as unfinished until this runs.
  m_finished = m_current >= m_count;
}

bool CSectionList::FindSharedEraseBlock(uint32_t unit, uint32_t& first, uint32_t& second) const {
  const auto firstBlock = [&](const CSectionEntry& e) { return static_cast<uint64_t>(e.address) / unit; };
  // Widened to 64 bits so address plus size cannot wrap. With unit 0x1000, address 0x1000 and size
  // 0x1001 end in block 2.
  const auto lastBlock = [&](const CSectionEntry& e) { return (static_cast<uint64_t>(e.address) + e.size - 1) / unit; };
  for (uint32_t i = 0; i < m_count; ++i) {
    for (uint32_t j = i + 1; j < m_count; ++j) {
      if (firstBlock(m_entries[i]) <= lastBlock(m_entries[j]) && firstBlock(m_entries[j]) <= lastBlock(m_entries[i])) {
        first = i;
        second = j;
        return true;
      }
    }
  }
  return false;
}
