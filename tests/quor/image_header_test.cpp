// The image container's reader; its validity rules are driven through the tool's image
// (tests/engine/os_image_test.cpp) and the simulator's (tests/sim/section_descriptor_test.cpp).
#include "quor/image/image_header.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Quor::Image;

namespace {

TEST(ImageHeader, TypeNames) {
  EXPECT_STREQ(GetSectionTypeName(0), "OS");
  EXPECT_STREQ(GetSectionTypeName(1), "TP");
  EXPECT_STREQ(GetSectionTypeName(2), "Rsvd1");
  EXPECT_STREQ(GetSectionTypeName(3), "Rsvd2");
  // The first value past the named types falls back to "Unknown".
  EXPECT_STREQ(GetSectionTypeName(4), "Unknown");
}

TEST(ImageHeader, AShortHeaderIsNotReadAndNamesNoRecord) {
  const std::vector<uint8_t> bytes(kHeaderSize - 1, 0);
  const CImageHeader header(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_FALSE(header.IsRead());
  // Starts at a value Check would not report here, so the -1 below shows that Check wrote to it.
  int record = 7;
  EXPECT_EQ(header.Check(&record), EImageCheck::kShortHeader);
  EXPECT_EQ(record, -1);
  EXPECT_FALSE(header.GetRecord(0).IsUsed());
  EXPECT_EQ(header.FindType(kTypeOS), -1);
}

TEST(ImageHeader, IndexesOutsideTheHeaderAreUnusedRecords) {
  const std::vector<uint8_t> bytes(kHeaderSize, 0);  // four used records of type 0, size 0
  const CImageHeader header(bytes.data(), static_cast<uint32_t>(bytes.size()));
  // Sections of size 0 count as valid, so a zeroed header passes although no section bytes follow
  // it.
  EXPECT_EQ(header.Check(), EImageCheck::kValid);
  EXPECT_TRUE(header.GetRecord(3).IsUsed());
  // The nearest indexes outside the header, -1 below and kRecords above, give a record that
  // reports itself unused.
  EXPECT_FALSE(header.GetRecord(-1).IsUsed());
  EXPECT_FALSE(header.GetRecord(kRecords).IsUsed());
}

}  // namespace
