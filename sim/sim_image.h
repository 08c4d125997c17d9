#pragma once
// An OS image container as the tool carries it (the format: quor/image/image_header.h), kept
// by the simulator to install an image into its flash at start and to compare its flash with an
// image after an update.

#include <cstdint>
#include <string>
#include <vector>

#include "quor/image/image_header.h"

namespace Sim {

class CSimImage {
public:
  static constexpr uint32_t kTypeOS = Quor::Image::kTypeOS;
  static constexpr uint32_t kTypeTP = Quor::Image::kTypeTP;

  struct SSection {
    uint32_t type = 0;
    uint32_t version = 0;
    uint32_t build = 0;
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t offset = 0;  // where its bytes start in the image
  };

  // Takes the bytes and checks them: a header, complete records, sections that lie inside the
  // bytes. On failure returns false with a one-line reason and holds no sections.
  bool Parse(std::vector<uint8_t> bytes, std::string& error);
  // Reads the file and parses it; the error names the file.
  bool Load(const std::string& path, std::string& error);

  bool IsEmpty() const { return m_sections.empty(); }
  const std::vector<SSection>& GetSections() const { return m_sections; }
  const uint8_t* GetSectionData(const SSection& section) const { return m_bytes.data() + section.offset; }
  // The first used record of that type, or nullptr.
  const SSection* FindType(uint32_t type) const;
  const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
  std::vector<uint8_t> m_bytes;
  std::vector<SSection> m_sections;
};

}  // namespace Sim
