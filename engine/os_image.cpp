#include "engine/os_image.h"

#include "quor/port/msg_buffer.h"

COSImage::COSImage(const uint8_t* data, uint32_t size) : m_parsed(false), m_data(data), m_size(size) {
  for (auto& record : m_records) {
    for (auto& word : record) {
      word = kUnused;
    }
  }
  if (data == nullptr || size < kHeaderSize) {
    return;
  }
  // The buffer only reads; it is handed the bytes as writable storage by its interface.
  Quor::Port::CMsgBuffer buffer(const_cast<uint8_t*>(data), kHeaderSize * 8);
  for (auto& record : m_records) {
    for (auto& word : record) {
      word = buffer.ReadU32();
    }
  }
  m_parsed = buffer.good();
}

uint64_t COSImage::GetSectionOffset(int index) const {
  uint64_t offset = kHeaderSize;
  for (int i = 0; i < index; ++i) {
    offset += m_records[i][kSize];
  }
  return offset;
}

bool COSImage::IsValid() const {
  if (!m_parsed) {
    return false;
  }
  for (int i = 0; i < kRecords; ++i) {
    if (!IsSectionUsed(i)) {
      continue;
    }
    for (int f = kVersion; f < kFields; ++f) {
      if (m_records[i][f] == kUnused) {
        return false;
      }
    }
    if (GetSectionOffset(i) + m_records[i][kSize] > m_size) {
      return false;
    }
  }
  return true;
}

uint32_t COSImage::GetSectionType(int index) const {
  return index >= 0 && index < kRecords ? m_records[index][kType] : kUnused;
}

bool COSImage::IsSectionUsed(int index) const {
  return GetSectionType(index) != kUnused;
}

int COSImage::FindRecord(uint32_t type) const {
  for (int i = 0; i < kRecords; ++i) {
    if (m_records[i][kType] == type) {
      return i;
    }
  }
  return 0;
}

uint32_t COSImage::GetSectionVersion(uint32_t type) const {
  return m_records[FindRecord(type)][kVersion];
}

uint32_t COSImage::GetSectionBuild(uint32_t type) const {
  return m_records[FindRecord(type)][kBuild];
}

uint32_t COSImage::GetAddress(uint32_t type) const {
  return m_records[FindRecord(type)][kAddress];
}

uint32_t COSImage::GetSectionSize(uint32_t type) const {
  return m_records[FindRecord(type)][kSize];
}

const uint8_t* COSImage::GetSectionData(uint32_t type) const {
  const uint64_t offset = GetSectionOffset(FindRecord(type));
  // An offset outside the bytes (an invalid image) gives the end, never a wild pointer.
  return m_data + (offset <= m_size ? offset : m_size);
}

wxString COSImage::GetTypeName(uint32_t type) {
  switch (type) {
    case 0:
      return "OS";
    case 1:
      return "TP";
    case 2:
      return "Rsvd1";
    case 3:
      return "Rsvd2";
    default:
      return "Unknown";
  }
}
