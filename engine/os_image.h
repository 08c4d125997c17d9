#pragma once
// The OS image the tool carries: an 80-byte header of four section records, then the sections'
// bytes back to back in record order. All words are unsigned 32-bit, big-endian.
//
//   offset  0: record 0   type | version | build | address | size   (5 words, 20 bytes)
//   offset 20: record 1
//   offset 40: record 2
//   offset 60: record 3
//   offset 80: section bytes of the used records, in record order, no gaps
//
// Type 0 "OS", 1 "TP", 2 "Rsvd1", 3 "Rsvd2"; type 0xFFFFFFFF marks an unused record. Version in
// hundredths (108 is v1.08). The sections' bytes are opaque and are sent as they are.
//
// The image is valid when its header lies within the bytes, every record is unused or complete
// (no word 0xFFFFFFFF), and every used section lies within the bytes. Nothing here reads
// outside the bytes it was handed, whatever the header claims.

#include <cstdint>

#include <wx/string.h>

#include "transfer/image_sections.h"

class COSImage final : public IImageSections {
public:
  static constexpr uint32_t kHeaderSize = 80;
  static constexpr uint32_t kUnused = 0xFFFFFFFF;

  // The bytes are not copied and must outlive the image.
  COSImage(const uint8_t* data, uint32_t size);

  bool IsValid() const;

  uint32_t GetSectionType(int index) const override;
  bool IsSectionUsed(int index) const override;

  // By section type: the first record (0 to 3) of that type, or record 0 when none has it.
  uint32_t GetSectionVersion(uint32_t type) const;
  uint32_t GetSectionBuild(uint32_t type) const;
  uint32_t GetAddress(uint32_t type) const override;
  uint32_t GetSectionSize(uint32_t type) const override;
  // Address of the section's first byte: the image + 80 + the sizes of the records before it.
  // Meaningful only for a valid image.
  const uint8_t* GetSectionData(uint32_t type) const override;

  static wxString GetTypeName(uint32_t type);

  const uint8_t* GetData() const { return m_data; }
  uint32_t GetSize() const { return m_size; }

private:
  enum Field { kType, kVersion, kBuild, kAddress, kSize, kFields };

  int FindRecord(uint32_t type) const;
  uint64_t GetSectionOffset(int index) const;

  bool m_parsed;
  const uint8_t* m_data;
  uint32_t m_size;
  uint32_t m_records[kRecords][kFields];
};
