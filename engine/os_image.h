#pragma once
// The OS image the tool carries (the format: quor/image/image_header.h), with the questions the
// engine and the transfer client ask of it.
//
// The image is valid when its header lies within the bytes, every record is unused or complete
// (no word 0xFFFFFFFF), and every used section lies within the bytes. Nothing here reads
// outside the bytes it was handed, whatever the header claims.

#include <cstdint>

#include "quor/image/image_header.h"
#include "transfer/image_sections.h"

class COSImage final : public IImageSections {
public:
  // The bytes are not copied and must outlive the image.
  COSImage(const uint8_t* data, uint32_t size);

  bool IsValid() const;

  uint32_t GetSectionType(int index) const override;
  bool IsSectionUsed(int index) const override;

  // By section type: the first record (0 to 3) of that type, or record 0 when none has it.
  uint32_t GetSectionVersion(uint32_t type) const;
  uint32_t GetSectionBuild(uint32_t type) const;
  // The OS the image carries: its OS section's version and build, as the instrument reports
  // them (16 bits each).
  uint16_t GetOSVersion() const { return static_cast<uint16_t>(GetSectionVersion(Quor::Image::kTypeOS)); }
  uint16_t GetOSBuild() const { return static_cast<uint16_t>(GetSectionBuild(Quor::Image::kTypeOS)); }
  uint32_t GetAddress(uint32_t type) const override;
  uint32_t GetSectionSize(uint32_t type) const override;
  // Address of the section's first byte: the image + 80 + the sizes of the records before it.
  // Meaningful only for a valid image.
  const uint8_t* GetSectionData(uint32_t type) const override;

  const uint8_t* GetData() const { return m_data; }
  uint32_t GetSize() const { return m_size; }

private:
  int FindRecord(uint32_t type) const;
  const Quor::Image::SSectionRecord& RecordOf(uint32_t type) const { return m_header.GetRecord(FindRecord(type)); }

  const uint8_t* m_data;
  uint32_t m_size;
  Quor::Image::CImageHeader m_header;  // the parsed flag and the four records
};
