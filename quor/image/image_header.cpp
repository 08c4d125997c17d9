/*
 * Decodes the header once, in the constructor, through a cursor limited to its 80 bytes, and
 * answers later questions from the copied records and the total size. Check walks the records in
 * order, takes each used one's start from GetSectionOffset and compares its end with that size. It
 * tests m_read first, because after a failed construction the records all look unused and would
 * otherwise pass as valid.
 */
#include "quor/image/image_header.h"

#include "quor/port/msg_buffer.h"

namespace Quor::Image {

namespace {

const SSectionRecord kUnusedRecord{};

}  // namespace

CImageHeader::CImageHeader(const uint8_t* data, uint32_t size) : m_size(size) {
  if (data == nullptr || size < kHeaderSize) return;
  // The buffer only reads; its interface takes the bytes as writable storage.
  Port::CMsgBuffer buffer(const_cast<uint8_t*>(data), kHeaderSize * 8);
  for (SSectionRecord& r : m_records) {
    r.type = buffer.ReadU32();
    r.version = buffer.ReadU32();
    r.build = buffer.ReadU32();
    r.address = buffer.ReadU32();
    r.size = buffer.ReadU32();
  }
  m_read = buffer.good();
}

const SSectionRecord& CImageHeader::GetRecord(int index) const {
  return index >= 0 && index < kRecords ? m_records[index] : kUnusedRecord;
}

uint64_t CImageHeader::GetSectionOffset(int index) const {
  uint64_t offset = kHeaderSize;
  // Sizes of unused records count too. One holding 0xFFFFFFFF moves the next start to at least 80
  // + 4294967295, beyond any 32-bit m_size, so a complete used record after it gives kPastEnd.
  for (int i = 0; i < index && i < kRecords; ++i) offset += m_records[i].size;
  return offset;
}

int CImageHeader::FindType(uint32_t type) const {
  for (int i = 0; i < kRecords; ++i) {
    if (m_records[i].type == type) return i;
  }
  return -1;
}

EImageCheck CImageHeader::Check(int* record) const {
  if (record != nullptr) *record = -1;
  if (!m_read) return EImageCheck::kShortHeader;
  for (int i = 0; i < kRecords; ++i) {
    const SSectionRecord& r = m_records[i];
    if (!r.IsUsed()) continue;
    if (record != nullptr) *record = i;
    if (!r.IsComplete()) return EImageCheck::kIncomplete;
    // The end may equal m_size: with 100 bytes in all, a first section of 20 passes and one of 21
    // fails.
    if (GetSectionOffset(i) + r.size > m_size) return EImageCheck::kPastEnd;
  }
  if (record != nullptr) *record = -1;
  return EImageCheck::kValid;
}

const char* GetSectionTypeName(uint32_t type) {
  switch (type) {
    case 0: return "OS";
    case 1: return "TP";
    case 2: return "Rsvd1";
    case 3: return "Rsvd2";
    default: return "Unknown";
  }
}

}  // namespace Quor::Image
