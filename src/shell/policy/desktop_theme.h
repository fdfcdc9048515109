#pragma once
// Whether the desktop wants light or dark windows, from what it says: the settings portal's
// org.freedesktop.appearance color-scheme first (1 dark, 2 light; 0 is no preference and says nothing),
// else the toolkit's settings (a dark variant asked for, or a theme named "...-dark").
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/shell.h"

namespace veltro::shell {

struct ThemeSettings {
  std::optional<std::uint32_t> color_scheme;  // none without a portal that answers
  bool prefer_dark = false;
  std::string_view theme_name;
};

platform::Theme desktop_theme(const ThemeSettings& settings);

}  // namespace veltro::shell
