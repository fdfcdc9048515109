#pragma once
// The window shapes as the page reads them, in answers and in the window events: sizes, positions,
// monitors, web views and the theme, in physical pixels. What the display server cannot tell is null.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"

namespace veltro::shell {

// Sent to the documents of the window concerned (the theme to every window), with these payloads:
// resized {"width","height"} (the page's area), moved {"x","y"}, focus {"focused"}, scale
// {"scaleFactor"}, theme "light" or "dark".
inline constexpr std::string_view window_resized_event = "window://resized";
inline constexpr std::string_view window_moved_event = "window://moved";
inline constexpr std::string_view window_focus_event = "window://focus-changed";
inline constexpr std::string_view window_scale_event = "window://scale-changed";
inline constexpr std::string_view theme_event = "window://theme-changed";

std::string size_json(platform::WindowSize size);
std::string position_json(const std::optional<platform::WindowPosition>& position);
std::string monitor_json(const std::optional<platform::Monitor>& monitor);
std::string monitors_json(const std::vector<platform::Monitor>& monitors);
// {"label","window","position","size"}: a web view and its place in its window.
std::string web_view_json(std::string_view label, std::string_view window, platform::WindowPosition position,
                          platform::WindowSize size);
std::string scale_json(int scale_factor);
std::string focus_json(bool focused);
std::string theme_json(platform::Theme theme);

}  // namespace veltro::shell
