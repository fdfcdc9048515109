/*
 * Picks the window theme from an explicit colour scheme if there is one, and otherwise from either
 * of two toolkit hints.
 */
#include "shell/policy/desktop_theme.h"

#include "base/ascii.h"

namespace veltro::shell {

platform::Theme desktop_theme(const ThemeSettings& settings) {
  if (settings.color_scheme == 1) return platform::Theme::dark;
  if (settings.color_scheme == 2) return platform::Theme::light;
  constexpr std::string_view dark_suffix = "-dark";
  // The size test must come first: for a name shorter than the suffix the subtraction would wrap
  // and substr throw.
  bool dark_name = settings.theme_name.size() >= dark_suffix.size() &&
                   equals_ignoring_ascii_case(
                       settings.theme_name.substr(settings.theme_name.size() - dark_suffix.size()), dark_suffix);
  return settings.prefer_dark || dark_name ? platform::Theme::dark : platform::Theme::light;
}

}  // namespace veltro::shell
