/*
 * Reads the section table of the sample image into records for the tests. Each line that is
 * neither blank nor a # comment is split at its colons into five words, the first of which may be
 * a type name. One malformed line discards the whole table, so callers see complete data or an
 * empty vector.
 */
#include "tests/quor/sample_image_layout.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace QuorTest {

namespace {

// Ignores case. Both strings must end together, so a prefix of a name does not match.
bool SameName(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// A number in decimal or 0x-hex, or for the type one of the section type names.
bool ParseWord(const std::string& text, bool isType, uint32_t& value) {
  if (isType) {
    for (uint32_t type = 0; type < Quor::Image::kRecords; ++type) {
      if (SameName(text, Quor::Image::GetSectionTypeName(type))) {
        value = type;
        return true;
      }
    }
  }
  char* end = nullptr;
  // Base 0 reads the base from the prefix: 0x10 gives 16.
  const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
  value = static_cast<uint32_t>(parsed);
  // For an empty text end already points at the terminator, hence the separate check.
  return !text.empty() && *end == '\0';
}

}  // namespace

std::vector<Quor::Image::SSectionRecord> SampleImageSections() {
  std::ifstream table(TRELM_SAMPLE_IMAGE_SECTIONS);
  std::vector<Quor::Image::SSectionRecord> sections;
  std::string line;
  while (std::getline(table, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string field;
    uint32_t words[5] = {};
    int count = 0;
    while (std::getline(fields, field, ':')) {
      // Testing count first keeps a sixth field from writing past words.
      if (count == 5 || !ParseWord(field, count == 0, words[count])) return {};
      ++count;
    }
    if (count != 5) return {};
    sections.push_back({words[0], words[1], words[2], words[3], words[4]});
  }
  return sections;
}

}  // namespace QuorTest
