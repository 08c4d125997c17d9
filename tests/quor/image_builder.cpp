/*
 * Builds a section image in memory: the records go into the header as big-endian words, then the
 * sections follow back to back in record order, whatever address each record names.
 */
#include "tests/quor/image_builder.h"

namespace QuorTest {

// The caller must keep offset + 4 within image.size(): the indexing is unchecked and the vector
// does not grow here.
void PutWord(std::vector<uint8_t>& image, uint32_t offset, uint32_t value) {
  image[offset] = static_cast<uint8_t>(value >> 24);
  image[offset + 1] = static_cast<uint8_t>(value >> 16);
  image[offset + 2] = static_cast<uint8_t>(value >> 8);
  image[offset + 3] = static_cast<uint8_t>(value);
}

std::vector<uint8_t> BuildImage(const std::vector<Quor::Image::SSectionRecord>& records, const SectionFill& fill) {
  constexpr uint32_t kRecordSize = 20;
  // Header slots that get no record stay filled with 0xFF.
  std::vector<uint8_t> image(Quor::Image::kHeaderSize, 0xFF);
  for (size_t i = 0; i < records.size() && i < Quor::Image::kRecords; ++i) {
    const Quor::Image::SSectionRecord& r = records[i];
    const auto base = static_cast<uint32_t>(i * kRecordSize);
    PutWord(image, base, r.type);
    PutWord(image, base + 4, r.version);
    PutWord(image, base + 8, r.build);
    PutWord(image, base + 12, r.address);
    PutWord(image, base + 16, r.size);
  }
  for (size_t i = 0; i < records.size() && i < Quor::Image::kRecords; ++i) {
    const size_t start = image.size();
    image.resize(start + records[i].size);
    // The pointer is taken after the resize, which may move the buffer, and the next round's
    // resize may move it again.
    fill(i, image.data() + start, records[i].size);
  }
  return image;
}

}  // namespace QuorTest
