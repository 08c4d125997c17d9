#include "transfer/section_list.h"

#include "transfer/image_sections.h"

CSectionList::CSectionList(const IImageSections& image) {
  for (int i = 0; i < IImageSections::kRecords; ++i) {
    if (image.IsSectionUsed(i)) {
      const uint32_t type = image.GetSectionType(i);
      Add(image.GetSectionData(type), image.GetSectionSize(type), image.GetAddress(type));
    }
  }
}

void CSectionList::Add(const uint8_t* data, uint32_t size, uint32_t address) {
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
  m_finished = m_current >= m_count;
}
