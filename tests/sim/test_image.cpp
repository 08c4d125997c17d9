/*
 * Builds OS images in memory whose content is the same on each run. MakeImage turns the sections
 * into records and fills their bytes in a callback that finds its section by index, so records and
 * sections must keep the same order. SampleImage sends the sample layout through MakeImage and the
 * parser.
 */
#include "tests/sim/test_image.h"

#include <string>

#include "sim/section_descriptor.h"
#include "tests/quor/image_builder.h"
#include "tests/quor/sample_image_layout.h"

namespace SimTest {

std::vector<uint8_t> MakeImage(const std::vector<STestSection>& sections) {
  std::vector<Quor::Image::SSectionRecord> records;
  for (const STestSection& s : sections) records.push_back({s.type, s.version, s.build, s.address, s.size});
  return QuorTest::BuildImage(records, [&sections](size_t index, uint8_t* bytes, uint32_t size) {
    const STestSection& s = sections[index];
    // The seed alone determines the content. Each byte comes from bits 16 to 23, as the low bits
    // of such a generator repeat after short periods.
    uint32_t x = s.seed * 2654435761u + 12345u;
    for (uint32_t k = 0; k < size; ++k) {
      x = x * 1103515245u + 12345u;
      bytes[k] = static_cast<uint8_t>(x >> 16);
    }
    // The descriptor overwrites generated bytes, so it must follow the fill. A section too small
    // for it stays plain content.
    if (s.magic != nullptr && size >= Sim::CSectionDescriptor::kSize) {
      Sim::CSectionDescriptor::Write(bytes, size, s.magic,
                                     s.descriptorVersion == 0xFFFF ? s.version : s.descriptorVersion,
                                     s.descriptorBuild == 0xFFFF ? s.build : s.descriptorBuild);
    }
  });
}

std::vector<STestSection> SampleSections() {
  std::vector<STestSection> sections;
  for (const Quor::Image::SSectionRecord& record : QuorTest::SampleImageSections()) {
    STestSection s;
    s.type = record.type;
    s.version = static_cast<uint16_t>(record.version);
    s.build = static_cast<uint16_t>(record.build);
    s.address = record.address;
    s.size = record.size;
    s.magic = record.type == Quor::Image::kTypeOS   ? Sim::CSectionDescriptor::kMagicOS
              : record.type == Quor::Image::kTypeTP ? Sim::CSectionDescriptor::kMagicTP
                                                    : Sim::CSectionDescriptor::kMagicOther;
    // Gives 7, 9, 11 and so on, so no two sections share their content.
    s.seed = static_cast<uint32_t>(7 + 2 * sections.size());
    sections.push_back(s);
  }
  return sections;
}

Sim::CSimImage SampleImage() {
  Sim::CSimImage image;
  std::string error;
  image.Parse(MakeImage(SampleSections()), error);
  return image;
}

}  // namespace SimTest
