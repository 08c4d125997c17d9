/*
 * Answers questions about an OS image by passing them to the header parsed from the same bytes, by
 * record index or by section type. The bytes are not copied, so they must outlive this object.
 */
#include "engine/os_image.h"

COSImage::COSImage(const uint8_t* data, uint32_t size) : m_data(data), m_size(size), m_header(data, size) {}

bool COSImage::IsValid() const { return m_header.Check() == Quor::Image::EImageCheck::kValid; }

uint32_t COSImage::GetSectionType(int index) const { return m_header.GetRecord(index).type; }

bool COSImage::IsSectionUsed(int index) const { return m_header.GetRecord(index).IsUsed(); }

int COSImage::FindRecord(uint32_t type) const {
  const int found = m_header.FindType(type);
  // An absent type gives record 0, just as a match there does, so the result does not show whether
  // the type exists.
  return found >= 0 ? found : 0;
}

uint32_t COSImage::GetSectionVersion(uint32_t type) const { return RecordOf(type).version; }

uint32_t COSImage::GetSectionBuild(uint32_t type) const { return RecordOf(type).build; }

uint32_t COSImage::GetAddress(uint32_t type) const { return RecordOf(type).address; }

uint32_t COSImage::GetSectionSize(uint32_t type) const { return RecordOf(type).size; }

const uint8_t* COSImage::GetSectionData(uint32_t type) const {
  const uint64_t offset = m_header.GetSectionOffset(FindRecord(type));
  // An offset outside the bytes (an invalid image) gives the end, never a wild pointer.
  return m_data + (offset <= m_size ? offset : m_size);
}
