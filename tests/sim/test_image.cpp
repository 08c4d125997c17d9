#include "tests/sim/test_image.h"

#include <string>

#include "sim/section_descriptor.h"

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
  STestSection os;
  os.type = 0;
  os.version = 108;
  os.build = 176;
  os.address = 0x8000;
  os.size = 94456;
  os.magic = "TDOS";
  os.seed = 7;
  STestSection tp;
  tp.type = 1;
  tp.version = 12;
  tp.build = 66;
  tp.address = 0x4000;
  tp.size = 14960;
  tp.magic = "TDTP";
  tp.seed = 9;
  return {os, tp};
}

Sim::CSimImage SampleImage() {
  Sim::CSimImage image;
  std::string error;
  image.Parse(MakeImage(SampleSections()), error);
  return image;
}

}  // namespace SimTest
