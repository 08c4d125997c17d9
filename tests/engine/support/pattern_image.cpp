/*
 * Supplies BuildImage with a fill pattern computed from section index and offset; its k >> 8 term
 * prevents a repeat every 256 bytes.
 */
#include "tests/engine/support/pattern_image.h"

#include "tests/quor/sample_image_layout.h"

std::vector<uint8_t> MakeImage(const std::vector<SSectionRecord>& sections) {
  return QuorTest::BuildImage(sections, [](size_t index, uint8_t* bytes, uint32_t size) {
    for (uint32_t k = 0; k < size; ++k) bytes[k] = static_cast<uint8_t>((k * 31 + index * 101 + (k >> 8)) & 0xFF);
  });
}

std::vector<uint8_t> MakeCarriedShapeImage() { return MakeImage(QuorTest::SampleImageSections()); }
