// The executable resource table: lookups, failures, shadowing, and files built in
// by trelm_embed_resources (through a static library nothing else refers to).
#include "platform/resources/resource_registration.h"
#include "platform/resources/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Bytes(std::uint16_t id, const char* type) {
  const Platform::HResource res = Platform::FindResource(id, type);
  const auto* bytes = static_cast<const char*>(Platform::LockResource(Platform::LoadResource(res)));
  return bytes != nullptr ? std::string(bytes, Platform::SizeofResource(res)) : std::string("<none>");
}

TEST(PlatformResources, FilesEmbeddedIntoAStaticLibraryAreFoundWithTheirBytes) {
  EXPECT_EQ(Bytes(1, "FIX"), "Trelm fixture\n");
}

TEST(PlatformResources, EveryByteValueSurvivesTheEmbedding) {
  const std::string bytes = Bytes(3, "FIX");
  // The 273 bytes run through all 256 values and then 0 to 16 again, so the last one, at index
  // 272, must be 272 % 256 = 16.
  ASSERT_EQ(bytes.size(), 256u + 17u);
  for (std::size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(bytes[i]), i % 256) << "at " << i;
}

TEST(PlatformResources, AnEmptyFileIsAResourceOfSizeZero) {
  const Platform::HResource res = Platform::FindResource(2, "FIX");
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(Platform::SizeofResource(res), 0u);
  // The pointer is what tells an empty resource from a missing one, since both report size 0.
  EXPECT_NE(Platform::LockResource(Platform::LoadResource(res)), nullptr);
}

TEST(PlatformResources, TypeNamesCompareWithoutAsciiCase) {
  EXPECT_EQ(Bytes(1, "fix"), "Trelm fixture\n");
  EXPECT_EQ(Bytes(1, "Fix"), "Trelm fixture\n");
}

struct SMissing {
  const char* name;
  std::uint16_t id;
  const char* type;
};

class PlatformResourcesMissing : public testing::TestWithParam<SMissing> {};

// Each step gets the null result of the step before it, so callers may check only at the end of
// the chain.
TEST_P(PlatformResourcesMissing, EveryStepReportsFailureDownTheChain) {
  const SMissing& c = GetParam();
  const Platform::HResource res = Platform::FindResource(c.id, c.type);
  EXPECT_EQ(res, nullptr);
  const Platform::HResourceData data = Platform::LoadResource(res);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(Platform::LockResource(data), nullptr);
  EXPECT_EQ(Platform::SizeofResource(res), 0u);
}

// "FI" and "FIXX" catch a comparison that stops at the end of the shorter name. The first field
// becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, PlatformResourcesMissing,
                         testing::Values(SMissing{"UnknownId", 4, "FIX"}, SMissing{"UnknownType", 1, "BIN"},
                                         SMissing{"TypeIsAPrefix", 1, "FI"}, SMissing{"TypeIsLonger", 1, "FIXX"},
                                         SMissing{"NullType", 1, nullptr}, SMissing{"EmptyType", 1, ""}),
                         [](const testing::TestParamInfo<SMissing>& info) { return std::string(info.param.name); });

TEST(PlatformResources, ALaterRegistrationShadowsAnEarlierOneUntilItEnds) {
  static const char replacement[] = "replacement";
  {
    // sizeof counts the closing zero, so 12 - 1 registers the 11 letters alone. The inner scope
    // ends the registration before the last check.
    const Platform::CResourceRegistration shadow("FIX", 1, replacement, sizeof replacement - 1);
    EXPECT_EQ(Bytes(1, "FIX"), "replacement");
  }
  EXPECT_EQ(Bytes(1, "FIX"), "Trelm fixture\n");
}

TEST(PlatformResources, RegistrationsEndInAnyOrder) {
  static const char a[] = "a";
  static const char b[] = "b";
  // Made with new because local objects would end in reverse order, and here the older one has to
  // go first.
  auto* first = new Platform::CResourceRegistration("TST", 7, a, 1);
  auto* second = new Platform::CResourceRegistration("TST", 8, b, 1);
  delete first;  // not the newest: unlinked from the middle of the table
  EXPECT_EQ(Bytes(7, "TST"), "<none>");
  EXPECT_EQ(Bytes(8, "TST"), "b");
  EXPECT_EQ(Bytes(1, "FIX"), "Trelm fixture\n");
  delete second;
  EXPECT_EQ(Bytes(8, "TST"), "<none>");
}

TEST(PlatformResources, EmbeddedBytesAreAlignedForWordReads) {
  const void* bytes = Platform::LockResource(Platform::LoadResource(Platform::FindResource(1, "FIX")));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 16, 0u);
}

}  // namespace
