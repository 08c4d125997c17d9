// The section descriptor the boot code reads, its CRC-32, and the image container.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/section_descriptor.h"
#include "sim/sim_image.h"
#include "tests/sim/test_image.h"

namespace {

using Sim::CSectionDescriptor;

TEST(SectionDescriptor, Crc32IsZlibs) {
  const char* text = "123456789";
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
  EXPECT_EQ(Sim::Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  // In two pieces, continuing from the first result.
  const uint32_t first = Sim::Crc32(reinterpret_cast<const uint8_t*>(text), 4);
  EXPECT_EQ(Sim::Crc32(reinterpret_cast<const uint8_t*>(text) + 4, 5, first), 0xCBF43926u);
  // No bytes give 0, and a null pointer is accepted when the length is 0.
  EXPECT_EQ(Sim::Crc32(nullptr, 0), 0u);
}

TEST(SectionDescriptor, WrittenBytesAreTheFormat) {
  std::vector<uint8_t> section(20, 0xAB);
  // Write replaces the first 16 bytes and leaves the rest. The numbers are big-endian: version 108
  // is 00 6C, build 176 is 00 B0, and the length 20, which counts the descriptor too, is 00 00 00
  // 14.
  CSectionDescriptor::Write(section.data(), 20, "TDOS", 108, 176);
  const std::vector<uint8_t> head(section.begin(), section.begin() + 12);
  EXPECT_EQ(head, (std::vector<uint8_t>{'T', 'D', 'O', 'S', 0x00, 0x6C, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x14}));
  // The CRC covers only what follows the descriptor, here 4 bytes of 0xAB, and is stored in bytes
  // 12 to 15, high byte first.
  const uint32_t crc = Sim::Crc32(section.data() + 16, 4);
  EXPECT_EQ(section[12], crc >> 24);
  EXPECT_EQ(section[15], crc & 0xFF);
}

TEST(SectionDescriptor, CheckTellsValidFromEachDefect) {
  std::vector<uint8_t> good(64);
  for (size_t i = 0; i < good.size(); ++i) good[i] = static_cast<uint8_t>(i * 7);
  // Written after the content is filled in, since the CRC is taken over it.
  CSectionDescriptor::Write(good.data(), 64, "TDOS", 109, 12);

  struct SCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    // Passed to Check in place of the vector's size, so a case can cut the section short without
    // changing its bytes.
    size_t available;
    CSectionDescriptor::ECheck expected;
  };
  // The intact descriptor holds the length 64. With 63 bytes available the section runs past the
  // end; with the low byte of the length, s[11], set to 15 it would be smaller than its own
  // descriptor.
  const std::vector<SCase> cases = {
      {"intact", [](std::vector<uint8_t>&) {}, 64, CSectionDescriptor::ECheck::kValid},
      {"more bytes after the section do not matter", [](std::vector<uint8_t>& s) { s.push_back(1); }, 65,
       CSectionDescriptor::ECheck::kValid},
      {"erased flash", [](std::vector<uint8_t>& s) { std::fill(s.begin(), s.end(), 0xFF); }, 64,
       CSectionDescriptor::ECheck::kNoMagic},
      {"a TP section is no OS", [](std::vector<uint8_t>& s) { std::memcpy(s.data(), "TDTP", 4); }, 64,
       CSectionDescriptor::ECheck::kNoMagic},
      {"one content byte changed", [](std::vector<uint8_t>& s) { s[40] ^= 1; }, 64,
       CSectionDescriptor::ECheck::kBadCrc},
      {"incomplete: the section runs past the bytes available", [](std::vector<uint8_t>&) {}, 63,
       CSectionDescriptor::ECheck::kBadLength},
      {"length below the descriptor", [](std::vector<uint8_t>& s) { s[11] = 15; }, 64,
       CSectionDescriptor::ECheck::kBadLength},
      {"fewer than 16 bytes", [](std::vector<uint8_t>&) {}, 15, CSectionDescriptor::ECheck::kTooShort},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.spoil(bytes);
    CSectionDescriptor d;
    EXPECT_EQ(d.Check(bytes.data(), c.available, "TDOS"), c.expected) << c.name;
  }
  CSectionDescriptor d;
  ASSERT_EQ(d.Check(good.data(), 64, "TDOS"), CSectionDescriptor::ECheck::kValid);
  EXPECT_EQ(d.version, 109);
  EXPECT_EQ(d.build, 12);
  EXPECT_EQ(d.length, 64u);
}

TEST(SimImage, TheSampleLayoutParses) {
  Sim::CSimImage image;
  std::string error;
  ASSERT_TRUE(image.Parse(SimTest::MakeImage(SimTest::SampleSections()), error)) << error;
  // 80 bytes of header, 94,456 of OS and 14,960 of TP.
  EXPECT_EQ(image.GetBytes().size(), 109496u);
  ASSERT_NE(image.FindType(0), nullptr);
  EXPECT_EQ(image.FindType(0)->version, 108u);
  EXPECT_EQ(image.FindType(1)->offset, 80u + 94456u);
  CSectionDescriptor d;
  EXPECT_EQ(d.Check(image.GetSectionData(*image.FindType(1)), 14960, "TDTP"), CSectionDescriptor::ECheck::kValid);
}

TEST(SimImage, BrokenContainersAreRefused) {
  std::string error;
  Sim::CSimImage image;
  // One byte short of the header; the next case has a whole header, but with nothing except 0xFF
  // in it, which describes no section.
  EXPECT_FALSE(image.Parse(std::vector<uint8_t>(79, 0xFF), error));
  EXPECT_NE(error.find("80-byte header"), std::string::npos);
  EXPECT_FALSE(image.Parse(std::vector<uint8_t>(80, 0xFF), error));
  EXPECT_NE(error.find("no section"), std::string::npos);
  std::vector<uint8_t> bytes = SimTest::MakeImage(SimTest::SampleSections());
  // The other fields of the record stay filled, so it is neither complete nor empty.
  for (int i = 0; i < 4; ++i) bytes[20 + 4 + i] = 0xFF;  // record 1's version
  EXPECT_FALSE(image.Parse(bytes, error));
  EXPECT_NE(error.find("record 1 is incomplete"), std::string::npos) << error;
  // Record 0 was left intact, but a refused image keeps nothing of it.
  EXPECT_TRUE(image.IsEmpty());
}

}  // namespace
