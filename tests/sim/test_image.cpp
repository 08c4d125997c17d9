#include "tests/sim/test_image.h"

#include <string>

#include "sim/section_descriptor.h"
#include "tests/quor/sample_image_layout.h"

namespace SimTest {

namespace {
void PutBE32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}
}  // namespace

std::vector<uint8_t> MakeImage(const std::vector<STestSection>& sections) {
  std::vector<uint8_t> image(80, 0xFF);
  for (size_t i = 0; i < sections.size() && i < 4; ++i) {
    const STestSection& s = sections[i];
    PutBE32(image, i * 20, s.type);
    PutBE32(image, i * 20 + 4, s.version);
    PutBE32(image, i * 20 + 8, s.build);
    PutBE32(image, i * 20 + 12, s.address);
    PutBE32(image, i * 20 + 16, s.size);
    const size_t start = image.size();
    image.resize(start + s.size);
    uint32_t x = s.seed * 2654435761u + 12345u;
    for (uint32_t k = 0; k < s.size; ++k) {
      x = x * 1103515245u + 12345u;
      image[start + k] = static_cast<uint8_t>(x >> 16);
    }
    if (s.magic != nullptr && s.size >= Sim::CSectionDescriptor::kSize) {
      Sim::CSectionDescriptor::Write(image.data() + start, s.size, s.magic,
                                     s.descriptorVersion == 0xFFFF ? s.version : s.descriptorVersion,
                                     s.descriptorBuild == 0xFFFF ? s.build : s.descriptorBuild);
    }
  }
  return image;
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
