// The OS image container: header parsing, validation (including images whose header or
// sections do not fit their bytes) and the accessors by index and by type.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/os_image.h"
#include "tests/engine/support/pattern_image.h"

namespace {

TEST(OSImage, CarriedShapeIsValidWithItsOSVersionAndSectionAddresses) {
  const std::vector<uint8_t> bytes = MakeCarriedShapeImage();
  // Four records of 20 bytes make the 80-byte header, and 80 + 94456 + 14960 = 109496. Section 1
  // therefore starts at 80 + 94456 = 94536.
  ASSERT_EQ(bytes.size(), 109496u);
  const COSImage image(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_TRUE(image.IsValid());
  EXPECT_EQ(image.GetSectionVersion(0), 108u);
  EXPECT_EQ(image.GetSectionBuild(0), 176u);
  // The accessor answers with a pointer into the caller's bytes, so the vector must outlive the
  // image and must not be resized meanwhile.
  EXPECT_EQ(image.GetSectionData(0), bytes.data() + 80);
  EXPECT_EQ(image.GetSectionData(1), bytes.data() + 94536);
  EXPECT_EQ(image.GetAddress(1), 0x4000u);
  EXPECT_EQ(image.GetSectionSize(1), 14960u);
  EXPECT_TRUE(image.IsSectionUsed(0));
  EXPECT_TRUE(image.IsSectionUsed(1));
  EXPECT_FALSE(image.IsSectionUsed(2));
  EXPECT_FALSE(image.IsSectionUsed(3));
}

struct SValidityCase {
  const char* behaviour;
  std::function<void(std::vector<uint8_t>&)> change;
  bool valid;
};

// The change that writes each (offset, word) pair into the image, in order.
std::function<void(std::vector<uint8_t>&)> Words(std::vector<std::pair<uint32_t, uint32_t>> words) {
  // An offset is 20 x record + 4 x field, the fields being type, version, build, address and size:
  // 28 is the build of record 1, 36 its size, 56 the size of record 2. The closure owns the list
  // because it runs long after Words has returned.
  return [words = std::move(words)](std::vector<uint8_t>& b) {
    for (const auto& [offset, word] : words) PutWord(b, offset, word);
  };
}

// The case's name in test listings: stable, readable text instead of the bytes.
void PrintTo(const SValidityCase& c, std::ostream* os) { *os << c.behaviour; }

class OSImageValidity : public testing::TestWithParam<SValidityCase> {};

TEST_P(OSImageValidity, DecidesValidity) {
  // 80 + 300 + 100 = 480 bytes, built afresh for each case so that no change reaches another.
  // Section 1 ends exactly at the last byte, which is why dropping a single byte is enough to make
  // the image invalid.
  std::vector<uint8_t> bytes = MakeImage({{0, 108, 176, 0x8000, 300}, {1, 12, 66, 0x4000, 100}});
  GetParam().change(bytes);
  const COSImage image(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(image.IsValid(), GetParam().valid) << GetParam().behaviour;
}

// In the wrapping case 0xFFFFFF00 + 0x200 becomes 0x100 in 32 bits, and 80 + 256 = 336 would seem
// to fit into 480 bytes. In the last case 0xFFFFFFFF + 100 would likewise wrap to 99. Record 2
// stays unused in its own case because its type word, at offset 40, is left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, OSImageValidity,
    testing::Values(
        SValidityCase{"an untouched image is valid", [](std::vector<uint8_t>&) {}, true},
        SValidityCase{"a used record with version 0xFFFFFFFF is invalid", Words({{4, 0xFFFFFFFF}}), false},
        SValidityCase{"a used record with build 0xFFFFFFFF is invalid", Words({{28, 0xFFFFFFFF}}), false},
        SValidityCase{"a used record with address 0xFFFFFFFF is invalid", Words({{12, 0xFFFFFFFF}}), false},
        SValidityCase{"a used record with size 0xFFFFFFFF is invalid", Words({{36, 0xFFFFFFFF}}), false},
        SValidityCase{"an unused record is unused whatever its other words hold", Words({{44, 5}, {56, 0}}), true},
        SValidityCase{"bytes after the last section are allowed", [](std::vector<uint8_t>& b) { b.push_back(0); },
                      true},
        SValidityCase{"a section that runs one byte past the end is invalid",
                      [](std::vector<uint8_t>& b) { b.pop_back(); }, false},
        SValidityCase{"an image shorter than its header is invalid", [](std::vector<uint8_t>& b) { b.resize(79); },
                      false},
        SValidityCase{"an empty image is invalid", [](std::vector<uint8_t>& b) { b.clear(); }, false},
        SValidityCase{"sizes whose sum wraps around 32 bits are invalid", Words({{16, 0xFFFFFF00}, {36, 0x200}}),
                      false},
        SValidityCase{"a used record after an unused one of size 0xFFFFFFFF is invalid",
                      Words({{0, 0xFFFFFFFF}, {4, 0xFFFFFFFF}, {8, 0xFFFFFFFF}, {12, 0xFFFFFFFF}, {16, 0xFFFFFFFF}}),
                      false}),
    [](const testing::TestParamInfo<SValidityCase>& info) { return "Case" + std::to_string(info.index); });

// The accessors by type of an image made of `records` answer with every field of `record`, the
// first in the image and so at its first data byte.
void ExpectAnsweredBy(const std::vector<SSectionRecord>& records, uint32_t type, const SSectionRecord& record) {
  const std::vector<uint8_t> bytes = MakeImage(records);
  const COSImage image(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(image.GetSectionVersion(type), record.version);
  EXPECT_EQ(image.GetSectionBuild(type), record.build);
  EXPECT_EQ(image.GetAddress(type), record.address);
  EXPECT_EQ(image.GetSectionSize(type), record.size);
  EXPECT_EQ(image.GetSectionData(type), bytes.data() + 80);
}

TEST(OSImage, TypeThatNoRecordHasAnswersWithRecordZero) {
  const SSectionRecord zero{0, 108, 176, 0x8000, 300};
  // Type 3 matches neither record, so the lookup falls back to record 0. The answer alone does not
  // tell a caller that the type is missing.
  ExpectAnsweredBy({zero, {1, 12, 66, 0x4000, 100}}, 3, zero);
}

TEST(OSImage, TwoRecordsOfOneTypeAnswerForTheFirst) {
  const SSectionRecord first{1, 12, 66, 0x4000, 100};
  // The records differ in all fields but the type, so an answer taken from the second would fail
  // the comparisons.
  ExpectAnsweredBy({first, {1, 13, 67, 0x5000, 50}}, 1, first);
}

TEST(OSImage, ShortImageReadsNothingAndAnswersUnused) {
  // Forty zero bytes are half a header. Read as records they would have type 0, not the 0xFFFFFFFF
  // that marks an unused one, so the answer "unused" has to come from the length and not from the
  // contents.
  std::vector<uint8_t> bytes(40, 0);
  const COSImage image(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_FALSE(image.IsValid());
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(image.IsSectionUsed(i));
  }
  // Never beyond the bytes handed over.
  EXPECT_LE(image.GetSectionData(0), bytes.data() + bytes.size());
}

}  // namespace
