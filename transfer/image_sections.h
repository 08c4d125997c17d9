#pragma once
// What the transfer client reads of an OS image: its section records by index and the
// sections by type. The image container of the engine implements it, so the transfer needs
// nothing of the engine.

#include <cstdint>

#include "quor/image/image_header.h"

class IImageSections {
public:
  static constexpr int kRecords = Quor::Image::kRecords;

  virtual bool IsSectionUsed(int index) const = 0;
  virtual uint32_t GetSectionType(int index) const = 0;
  virtual const uint8_t* GetSectionData(uint32_t type) const = 0;
  virtual uint32_t GetSectionSize(uint32_t type) const = 0;
  virtual uint32_t GetAddress(uint32_t type) const = 0;

protected:
  ~IImageSections() = default;
};
