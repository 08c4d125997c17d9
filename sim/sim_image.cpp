/*
 * Turns the bytes of an image container into a list of its used sections, each with the offset of
 * its data. Load reads a file and hands the bytes to Parse, which does all the checking.
 */
#include "sim/sim_image.h"

#include <fstream>
#include <iterator>

namespace Sim {

bool CSimImage::Parse(std::vector<uint8_t> bytes, std::string& error) {
  // Cleared before any check, so a failed parse leaves the object empty instead of holding the
  // previous image.
  m_sections.clear();
  m_bytes.clear();
  const Quor::Image::CImageHeader header(bytes.data(), static_cast<uint32_t>(bytes.size()));
  int broken = -1;
  switch (header.Check(&broken)) {
    case Quor::Image::EImageCheck::kValid: break;
    case Quor::Image::EImageCheck::kShortHeader: error = "shorter than the 80-byte header"; return false;
    case Quor::Image::EImageCheck::kIncomplete:
      error = "section record " + std::to_string(broken) + " is incomplete";
      return false;
    case Quor::Image::EImageCheck::kPastEnd:
      error = "section record " + std::to_string(broken) + " runs past the end of the image";
      return false;
  }
  std::vector<SSection> sections;
  for (int i = 0; i < Quor::Image::kRecords; ++i) {
    const Quor::Image::SSectionRecord& r = header.GetRecord(i);
    // Unused records are skipped, so a section's place in the list can differ from its record
    // number.
    if (!r.IsUsed()) continue;
    // Inside the bytes, so below 2^32: Check has compared it with their size.
    const auto offset = static_cast<uint32_t>(header.GetSectionOffset(i));
    sections.push_back(SSection{r.type, r.version, r.build, r.address, r.size, offset});
  }
  if (sections.empty()) {
    error = "no section is used";
    return false;
  }
  // Sections hold offsets, not pointers, so moving the bytes does not disturb them.
  m_bytes = std::move(bytes);
  m_sections = std::move(sections);
  return true;
}

bool CSimImage::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  // The extra parentheses keep this from being read as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!Parse(std::move(bytes), error)) {
    error = path + ": not an OS image: " + error;
    return false;
  }
  return true;
}

const CSimImage::SSection* CSimImage::FindType(uint32_t type) const {
  for (const SSection& s : m_sections)
    if (s.type == type) return &s;
  // A found pointer refers into m_sections and is good only until the next Parse.
  return nullptr;
}

}  // namespace Sim
