// The executable's own Windows resources, read with the system's calls: the OS image "BIN" 101
// as the build made it, the icon groups "APPICON" and 103 with their fifteen images, and the
// manifest that asks for the common controls in version 6.0.0.0. Built on Windows only.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct SFound {
  const std::uint8_t* bytes = nullptr;
  DWORD size = 0;
};

SFound Find(LPCSTR name, LPCSTR type) {
  SFound found;
  HRSRC res = ::FindResourceA(nullptr, name, type);
  if (res == nullptr) return found;
  HGLOBAL loaded = ::LoadResource(nullptr, res);
  if (loaded == nullptr) return found;
  found.bytes = static_cast<const std::uint8_t*>(::LockResource(loaded));
  found.size = ::SizeofResource(nullptr, res);
  return found;
}

// An icon group starts with reserved (2 bytes), type 1 (2 bytes) and its image count (2 bytes),
// then one 14-byte entry per image: width, height (0 meaning 256), colours, reserved, planes,
// bits per pixel, bytes, id.
struct SIconImage {
  int edge;
  int bits;
};

std::vector<SIconImage> IconGroup(LPCSTR name) {
  std::vector<SIconImage> images;
  const SFound group = Find(name, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
  if (group.bytes == nullptr || group.size < 6) return images;
  const unsigned count = group.bytes[4] | group.bytes[5] << 8;
  for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= group.size; ++i) {
    const std::uint8_t* entry = group.bytes + 6 + 14 * i;
    images.push_back({entry[0] == 0 ? 256 : entry[0], entry[6] | entry[7] << 8});
  }
  return images;
}

TEST(WindowsResources, TheImageIsBin101WithTheSizeOfTheFileTheBuildMade) {
  const SFound image = Find(MAKEINTRESOURCEA(101), "BIN");
  ASSERT_NE(image.bytes, nullptr);
  std::ifstream file(TRELM_OS_IMAGE_FILE, std::ios::binary);
  ASSERT_TRUE(file) << TRELM_OS_IMAGE_FILE;
  const std::vector<char> expected{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  EXPECT_EQ(image.size, expected.size());
}

TEST(WindowsResources, BothIconGroupsHoldTheFifteenImages) {
  const std::vector<SIconImage> wanted = {{48, 1}, {32, 1},   {16, 1},  {48, 4},  {32, 4},  {16, 4},  {48, 8}, {32, 8},
                                          {16, 8}, {128, 32}, {64, 32}, {48, 32}, {32, 32}, {24, 32}, {16, 32}};
  for (LPCSTR name : {static_cast<LPCSTR>("APPICON"), static_cast<LPCSTR>(MAKEINTRESOURCEA(103))}) {
    const std::vector<SIconImage> images = IconGroup(name);
    ASSERT_EQ(images.size(), 15u);
    for (const SIconImage& w : wanted) {
      bool present = false;
      for (const SIconImage& image : images) present = present || (image.edge == w.edge && image.bits == w.bits);
      EXPECT_TRUE(present) << w.edge << " px at " << w.bits << " bpp";
    }
  }
}

TEST(WindowsResources, TheManifestAsksForCommonControls6) {
  const SFound manifest = Find(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(manifest.bytes, nullptr);
  const std::string text(reinterpret_cast<const char*>(manifest.bytes), manifest.size);
  const auto dependency = text.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"");
  EXPECT_NE(dependency, std::string::npos) << text;
}

TEST(WindowsResources, TheManifestDeclaresPerMonitorScalingAndTheSupportedWindows) {
  const SFound manifest = Find(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(manifest.bytes, nullptr);
  const std::string text(reinterpret_cast<const char*>(manifest.bytes), manifest.size);
  for (const char* wanted : {">PerMonitorV2, PerMonitor</dpiAwareness>", ">true/pm</dpiAware>",
                             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",   // Windows 10 and 11
                             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",   // Windows 8.1
                             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",   // Windows 8
                             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"})  // Windows 7
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
}

TEST(WindowsResources, TheIconGroupSeenFirstIsTheApplicationsOwn) {
  // Explorer shows the first icon group of the executable: names sort before ids, by name.
  std::string first;
  ::EnumResourceNamesA(
      nullptr, MAKEINTRESOURCEA(14),
      [](HMODULE, LPCSTR, LPSTR name, LONG_PTR out) -> BOOL {
        *reinterpret_cast<std::string*>(out) = IS_INTRESOURCE(name) ? "#" : name;
        return FALSE;  // the first one is enough
      },
      reinterpret_cast<LONG_PTR>(&first));
  EXPECT_EQ(first, "APPICON");
}

}  // namespace
