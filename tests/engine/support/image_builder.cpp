/*
 * Lays out a test image as a header of four 20-byte records followed by the section bytes in
 * record order. Sections past the fourth are ignored, and unused records stay filled with 0xFF.
 */
#include "tests/engine/support/image_builder.h"

#include "tests/quor/sample_image_layout.h"

void PutWord(std::vector<uint8_t>& image, uint32_t offset, uint32_t value) {
  image[offset] = static_cast<uint8_t>(value >> 24);
  image[offset + 1] = static_cast<uint8_t>(value >> 16);
  image[offset + 2] = static_cast<uint8_t>(value >> 8);
  image[offset + 3] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> MakeImage(const std::vector<SSectionRecord>& sections) {
  std::vector<uint8_t> image(80, 0xFF);
  for (size_t i = 0; i < sections.size() && i < 4; ++i) {
    const SSectionRecord& s = sections[i];
    const uint32_t base = static_cast<uint32_t>(i * 20);
    PutWord(image, base, s.type);
    PutWord(image, base + 4, s.version);
    PutWord(image, base + 8, s.build);
    PutWord(image, base + 12, s.address);
    PutWord(image, base + 16, s.size);
  }
  for (size_t i = 0; i < sections.size() && i < 4; ++i) {
    for (uint32_t k = 0; k < sections[i].size; ++k) {
      // Adding k >> 8 keeps the pattern from repeating every 256 bytes: in section 0, offset 0
      // gives 0 but offset 256 gives 1.
      image.push_back(static_cast<uint8_t>((k * 31 + i * 101 + (k >> 8)) & 0xFF));
    }
  }
  return image;
}

std::vector<uint8_t> MakeCarriedShapeImage() {
  return MakeImage(QuorTest::SampleImageSections());
}
