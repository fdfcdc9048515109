// The desktop's light or dark preference: the portal's color-scheme decides when it says something,
// GTK's settings otherwise.
#include "shell/policy/desktop_theme.h"

#include <gtest/gtest.h>

namespace veltro::shell {
namespace {

TEST(DesktopTheme, ThePortalWinsUnlessItHasNoPreference) {
  using platform::Theme;
  const struct {
    std::optional<std::uint32_t> color_scheme;
    bool prefer_dark;
    std::string_view theme_name;
    Theme expected;
  } cases[] = {
      {std::nullopt, false, "Adwaita", Theme::light},
      {std::nullopt, true, "Adwaita", Theme::dark},
      {std::nullopt, false, "Adwaita-dark", Theme::dark},
      {std::nullopt, false, "Yaru-DARK", Theme::dark},
      {std::nullopt, false, "-dark", Theme::dark},
      {std::nullopt, false, "Darkness", Theme::light},
      {std::nullopt, false, "dark", Theme::light},
      {std::nullopt, false, "", Theme::light},
      {1, false, "Adwaita", Theme::dark},
      {2, true, "Adwaita-dark", Theme::light},
      // No preference, or a value from a newer portal: the toolkit's settings decide.
      {0, true, "Adwaita", Theme::dark},
      {0, false, "Adwaita", Theme::light},
      {7, false, "Adwaita-dark", Theme::dark},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(desktop_theme({c.color_scheme, c.prefer_dark, c.theme_name}), c.expected)
        << c.color_scheme.value_or(99) << " " << c.prefer_dark << " " << c.theme_name;
  }
}

}  // namespace
}  // namespace veltro::shell
