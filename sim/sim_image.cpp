#include "sim/sim_image.h"

#include <fstream>
#include <iterator>

namespace Sim {

namespace {
uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
}  // namespace

bool CSimImage::Parse(std::vector<uint8_t> bytes, std::string& error) {
  m_sections.clear();
  m_bytes.clear();
  if (bytes.size() < kHeaderSize) {
    error = "shorter than the 80-byte header";
    return false;
  }
  uint64_t offset = kHeaderSize;
  std::vector<SSection> sections;
  for (uint32_t i = 0; i < kRecords; ++i) {
    const uint8_t* r = bytes.data() + i * 20;
    SSection s;
    s.type = ReadBE32(r);
    s.version = ReadBE32(r + 4);
    s.build = ReadBE32(r + 8);
    s.address = ReadBE32(r + 12);
    s.size = ReadBE32(r + 16);
    if (s.type == kUnused) continue;
    if (s.version == kUnused || s.build == kUnused || s.address == kUnused || s.size == kUnused) {
      error = "section record " + std::to_string(i) + " is incomplete";
      return false;
    }
    s.offset = static_cast<uint32_t>(offset);
    offset += s.size;
    if (offset > bytes.size()) {
      error = "section record " + std::to_string(i) + " runs past the end of the image";
      return false;
    }
    sections.push_back(s);
  }
  if (sections.empty()) {
    error = "no section is used";
    return false;
  }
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
  return nullptr;
}

}  // namespace Sim
