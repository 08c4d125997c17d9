#pragma once
// Small OS images for the simulator's tests, built in memory: the 80-byte header, then each
// section's bytes with the 16-byte descriptor the instrument's boot code reads.

#include <cstdint>
#include <vector>

#include "sim/sim_image.h"

namespace SimTest {

struct STestSection {
  uint32_t type = 0;  // 0 OS, 1 TP
  uint16_t version = 0;
  uint16_t build = 0;
  uint32_t address = 0;
  uint32_t size = 0;
  const char* magic = "TDOS";  // nullptr: no descriptor, the section is content only
  uint32_t seed = 1;           // varies the content
  // The descriptor may claim another version and build than the record (0xFFFF: the same).
  uint16_t descriptorVersion = 0xFFFF;
  uint16_t descriptorBuild = 0xFFFF;
};

std::vector<uint8_t> MakeImage(const std::vector<STestSection>& sections);

// The layout of the carried sample (scripts/sample-image.sections), each section with the
// descriptor of its type.
std::vector<STestSection> SampleSections();
// The sample's image, parsed.
Sim::CSimImage SampleImage();

}  // namespace SimTest
