// The OS image the executable carries as its resource.
#include "platform/resources/resources.h"
#include "quor/image/image_header.h"
#include "tests/quor/sample_image_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A view of the resource's memory; it owns nothing and must not be freed.
struct SImage {
  const std::uint8_t* bytes = nullptr;
  std::uint32_t size = 0;
};

// Goes from finding to loading to locking the resource, and takes the size from the same handle as
// the bytes.
SImage CarriedImage() {
  const Platform::HResource res = Platform::FindResource(TRELM_OS_IMAGE_RESOURCE_ID, TRELM_OS_IMAGE_RESOURCE_TYPE);
  SImage image;
  image.bytes = static_cast<const std::uint8_t*>(Platform::LockResource(Platform::LoadResource(res)));
  image.size = Platform::SizeofResource(res);
  return image;
}

// Big-endian: 00 01 70 F8 gives 94456.
std::uint32_t U32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The zlib/IEEE CRC-32, as the section descriptors carry it.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  // Works from the lowest bit up, starting from all ones and inverting at the end; no input at all
  // gives 0.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // The subtraction makes a mask of all ones when the low bit is 1 and of zeros otherwise, so
    // the polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(OSImage, TheCarriedImageIsTheFileTheBuildMade) {
  const SImage image = CarriedImage();
  ASSERT_NE(image.bytes, nullptr);
  // Binary mode, so that no byte is altered as a line ending.
  std::ifstream file(TRELM_OS_IMAGE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << TRELM_OS_IMAGE_FILE;
  const std::vector<std::uint8_t> expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Has to stop the test: the comparison reads as many bytes from the image as the file has.
  ASSERT_EQ(image.size, expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.bytes));
}

// Tries the helper on the standard check value, so that a mismatch in a section points to the
// image and not to the calculation.
TEST(OSImage, Crc32OfTheCheckString) {
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32(check, sizeof check), 0xCBF43926u);
}

// What the tool needs to send any image: used records first, none with a
// 0xFFFFFFFF word, and every section inside the image.
TEST(OSImage, TheCarriedImageIsAWellFormedContainer) {
  const SImage image = CarriedImage();
  // The header is four records of five 32-bit words, 4 * 20 = 80 bytes.
  ASSERT_GE(image.size, 80u);
  // Starts behind the header and adds up the section sizes. In 64 bits four 32-bit sizes cannot
  // wrap round and appear to fit.
  std::uint64_t end = 80;
  bool unusedSeen = false;
  for (int r = 0; r < 4; ++r) {
    const std::uint8_t* record = image.bytes + 20 * r;
    if (U32(record) == 0xFFFFFFFFu) {
      unusedSeen = true;
      continue;
    }
    EXPECT_FALSE(unusedSeen) << "record " << r << " follows an unused one";
    for (int w = 1; w < 5; ++w) EXPECT_NE(U32(record + 4 * w), 0xFFFFFFFFu) << "record " << r << " word " << w;
    // Word 4, at byte 16 of the record, is the size.
    end += U32(record + 16);
  }
  EXPECT_NE(U32(image.bytes), 0xFFFFFFFFu) << "no used section";
  // Bytes after the last section are allowed.
  EXPECT_LE(end, image.size);
}

#if TRELM_CARRIES_SAMPLE_IMAGE

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

TEST(OSImage, TheSampleHas109496Bytes) { EXPECT_EQ(CarriedImage().size, 109496u); }

TEST(OSImage, TheSampleHeaderHoldsTheTwoSectionsThenTwoUnusedRecords) {
  const SImage image = CarriedImage();
  ASSERT_GE(image.size, 80u);
  const std::vector<Quor::Image::SSectionRecord> sections = QuorTest::SampleImageSections();
  ASSERT_EQ(sections.size(), 2u) << "scripts/sample-image.sections";
  for (std::size_t r = 0; r < 4; ++r) {
    // Records 2 and 3 have no line in the table and are compared with a default-constructed
    // record.
    const Quor::Image::SSectionRecord expected = r < sections.size() ? sections[r] : Quor::Image::SSectionRecord{};
    const std::array<std::uint32_t, 5> words = {expected.type, expected.version, expected.build, expected.address,
                                                expected.size};
    for (std::size_t w = 0; w < 5; ++w)
      EXPECT_EQ(U32(image.bytes + 20 * r + 4 * w), words[w]) << "record " << r << " word " << w;
  }
  // Big-endian: the OS section's size 0x000170F8 as stored.
  EXPECT_EQ(image.bytes[16], 0x00);
  EXPECT_EQ(image.bytes[17], 0x01);
  EXPECT_EQ(image.bytes[18], 0x70);
  EXPECT_EQ(image.bytes[19], 0xF8);
}

// What the descriptor at the start of one section must say; the offset counts from the start of
// the image.
struct SDescriptorCase {
  std::uint32_t offset;
  const char* magic;
  std::uint16_t version;
  std::uint16_t build;
  std::uint32_t length;
};

// One case a section of the table, where its bytes lie in the sample.
std::vector<SDescriptorCase> SampleDescriptors() {
  std::vector<SDescriptorCase> cases;
  // Sections lie back to back behind the header: the first at 80, the second at 80 + 94456 =
  // 94536.
  std::uint32_t offset = 80;
  for (const Quor::Image::SSectionRecord& s : QuorTest::SampleImageSections()) {
    const char* magic = s.type == 0 ? "TDOS" : s.type == 1 ? "TDTP" : "TDSC";
    // The descriptor has two bytes each for version and build where the header record has four,
    // hence the narrowing.
    cases.push_back(
        {offset, magic, static_cast<std::uint16_t>(s.version), static_cast<std::uint16_t>(s.build), s.size});
    offset += s.size;
  }
  return cases;
}

class OSImageSection : public testing::TestWithParam<SDescriptorCase> {};

// The descriptor takes 16 bytes: magic 4, version 2, build 2, length 4 and CRC 4.
TEST_P(OSImageSection, StartsWithItsDescriptorWhoseCrcCoversTheRest) {
  const SDescriptorCase& c = GetParam();
  const SImage image = CarriedImage();
  // Keeps the reads below inside the image.
  ASSERT_LE(c.offset + c.length, image.size);
  const std::uint8_t* s = image.bytes + c.offset;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s), 4), c.magic);
  EXPECT_EQ(U16(s + 4), c.version);
  EXPECT_EQ(U16(s + 6), c.build);
  EXPECT_EQ(U32(s + 8), c.length);
  // The length includes the descriptor itself, so the checksum covers length - 16 bytes.
  EXPECT_EQ(U32(s + 12), Crc32(s + 16, c.length - 16));
}

// Looks for consecutive 0xFF bytes after the descriptor. Seven in a row still pass, eight fail.
TEST_P(OSImageSection, HoldsNoRunOfErasedFlash) {
  const SDescriptorCase& c = GetParam();
  const SImage image = CarriedImage();
  ASSERT_LE(c.offset + c.length, image.size);
  std::size_t run = 0;
  std::size_t longest = 0;
  for (std::uint32_t i = c.offset + 16; i < c.offset + c.length; ++i) {
    // Any other byte starts the count again from 0.
    run = image.bytes[i] == 0xFF ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 8u);
}

// ValuesIn copies the cases, so the temporary vector need not outlive this line. An unreadable
// table yields no cases here; the header test reports it.
INSTANTIATE_TEST_SUITE_P(Sample, OSImageSection, testing::ValuesIn(SampleDescriptors()));

#endif

}  // namespace
