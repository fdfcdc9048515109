// Tray pictures: the bundled icons and the pixel order the tray protocol wants.
#include "shell/tray_icons.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/builtin_files.h"

namespace veltro::shell {
namespace {

TEST(TrayIcons, PixelsBecomeArgbInNetworkOrder) {
  const std::vector<std::uint8_t> rgba = {0x11, 0x22, 0x33, 0x44, 0xff, 0x00, 0x80, 0x00};
  EXPECT_EQ(argb32_big_endian(rgba), (std::vector<std::uint8_t>{0x44, 0x11, 0x22, 0x33, 0x00, 0xff, 0x00, 0x80}))
      << "alpha first, colour kept as it is (not premultiplied)";
  EXPECT_TRUE(argb32_big_endian({}).empty());
}

TEST(TrayIcons, BundledIconsAreTheApplicationIconWithABadge) {
  const auto& app = default_icon_rgba();
  for (auto name : bundled_icon_names) {
    auto icon = bundled_icon(name);
    ASSERT_TRUE(icon) << name;
    EXPECT_EQ(icon->width, default_icon_size);
    EXPECT_EQ(icon->height, default_icon_size);
    ASSERT_EQ(icon->rgba.size(), app.size());
    // The upper left quarter is the application's icon in each.
    for (int y = 0; y < default_icon_size / 2; ++y)
      for (int x = 0; x < default_icon_size / 2; ++x)
        for (int c = 0; c < 4; ++c) {
          auto at = (static_cast<std::size_t>(y) * default_icon_size + x) * 4 + c;
          ASSERT_EQ(icon->rgba[at], app[at]) << name << " at " << x << "," << y;
        }
  }
  EXPECT_TRUE(std::equal(app.begin(), app.end(), bundled_icon("veltro")->rgba.begin()));
  EXPECT_NE(bundled_icon("veltro-recording")->rgba, bundled_icon("veltro")->rgba);
  EXPECT_NE(bundled_icon("veltro-paused")->rgba, bundled_icon("veltro-recording")->rgba);
  EXPECT_FALSE(bundled_icon("Veltro"));
  EXPECT_FALSE(bundled_icon("../veltro"));
}

}  // namespace
}  // namespace veltro::shell
