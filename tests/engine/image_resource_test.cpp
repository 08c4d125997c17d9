// The image resource: the bytes registered as "BIN" 101, and the text of each failing step.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/image_resource.h"
#include "platform/resources/resource_registration.h"

namespace {

// The tests compare GetImageData() with this array's address, so the resource must point at the
// registered bytes themselves and not at a copy. No test here reads their content.
const uint8_t kBytes[] = {1, 2, 3, 4, 5};

TEST(ImageResource, FindsLoadsAndLocksTheBinResource101) {
  // The registration is in place before the CImageResource is built, because the test makes no
  // further call to load it.
  Platform::CResourceRegistration registration("BIN", 101, kBytes, sizeof(kBytes));
  const CImageResource resource;
  ASSERT_TRUE(resource.IsLoaded());
  EXPECT_EQ(resource.GetImageData(), kBytes);
  EXPECT_EQ(resource.GetImageSize(), sizeof(kBytes));
  // After a successful load the error text still reads "Unknown error", so callers have to ask
  // IsLoaded() and cannot take an empty text as the sign of success.
  EXPECT_EQ(resource.GetLoadError(), "Unknown error");
}

// Each registration matches one half of the key and misses the other: 102 has the right type,
// "PNG" has the right id. A lookup that compared just one half would find something here.
TEST(ImageResource, OtherIdOrTypeIsNotFound) {
  Platform::CResourceRegistration otherId("BIN", 102, kBytes, sizeof(kBytes));
  Platform::CResourceRegistration otherType("PNG", 101, kBytes, sizeof(kBytes));
  const CImageResource resource;
  EXPECT_FALSE(resource.IsLoaded());
  EXPECT_EQ(resource.GetLoadError(), "ERROR: FindResource: Unable to find resource.");
  EXPECT_EQ(resource.GetImageData(), nullptr);
  EXPECT_EQ(resource.GetImageSize(), 0u);
}

struct SStepCase {
  const char* behaviour;
  CImageResource::SResourceSteps steps;
  const char* text;
};

// The case's name in test listings: stable, readable text instead of the bytes.
void PrintTo(const SStepCase& c, std::ostream* os) { *os << c.behaviour; }

// These three replace one platform step each and signal failure by returning null.
Platform::HResource FindFails(uint16_t, const char*) { return nullptr; }
Platform::HResourceData LoadFails(Platform::HResource) { return nullptr; }
const void* LockFails(Platform::HResourceData) { return nullptr; }

class ImageResourceSteps : public testing::TestWithParam<SStepCase> {};

TEST_P(ImageResourceSteps, FailingStepLeavesItsText) {
  Platform::CResourceRegistration registration("BIN", 101, kBytes, sizeof(kBytes));
  const CImageResource resource(GetParam().steps);
  EXPECT_FALSE(resource.IsLoaded()) << GetParam().behaviour;
  EXPECT_EQ(resource.GetLoadError(), GetParam().text) << GetParam().behaviour;
  // Five bytes are registered and the size step stays the platform's, so 0 shows that a failed
  // step leaves no size behind, even when only locking failed.
  EXPECT_EQ(resource.GetImageSize(), 0u);
}

const CImageResource::SResourceSteps& P() { return CImageResource::kPlatformSteps; }

// Every case takes the platform's steps and replaces one, so the steps before it really run: "lock
// fails" first finds and loads the registered bytes.
INSTANTIATE_TEST_SUITE_P(Cases, ImageResourceSteps,
                         testing::Values(SStepCase{"find fails",
                                                   {&FindFails, P().load, P().lock, P().size},
                                                   "ERROR: FindResource: Unable to find resource."},
                                         SStepCase{"load fails",
                                                   {P().find, &LoadFails, P().lock, P().size},
                                                   "ERROR: LoadResource: Unable to load bin file resource."},
                                         SStepCase{"lock fails",
                                                   {P().find, P().load, &LockFails, P().size},
                                                   "ERROR: LockResource: Unable to lock bin file resource."}),
                         [](const testing::TestParamInfo<SStepCase>& info) {
                           // GoogleTest accepts only ASCII letters, digits and underscores in
                           // these names, so the index is used instead of the behaviour text,
                           // which has spaces.
                           return "Step" + std::to_string(info.index);
                         });

}  // namespace
