// Types and ids under which the executable carries the tool's own resources
// (platform/resources/resources.h); app/resources/CMakeLists.txt embeds them.
#pragma once

#include <cstdint>

namespace AppResources {

// The window layout document and the logo it shows, drawn for the layout's size and for
// displays scaled to 200 %.
constexpr const char* kLayoutType = "XRC";
constexpr std::uint16_t kLayoutId = 1;
constexpr const char* kLogoType = "PNG";
constexpr std::uint16_t kLogoId = 1;
constexpr std::uint16_t kLogo2xId = 2;

// The application icon group: one PNG per size, the id is the edge in pixels. 96 and 256
// serve 48 and 128 on displays scaled to 200 %.
constexpr const char* kIconType = "APPICON";
constexpr std::uint16_t kIconSizes[] = {16, 24, 32, 48, 64, 96, 128, 256};

}  // namespace AppResources
