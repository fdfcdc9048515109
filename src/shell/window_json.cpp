#include "shell/window_json.h"

#include "base/json_out.h"

namespace veltro::shell {

namespace {

std::string number(int value) { return std::to_string(value); }

std::string area_json(const platform::Area& area) {
  return "{\"position\":" + position_json(area.position) + ",\"size\":" + size_json(area.size) + "}";
}

std::string one_monitor_json(const platform::Monitor& monitor) {
  return "{\"name\":" + (monitor.name ? json::quote(*monitor.name) : std::string(json::null)) +
         ",\"position\":" + position_json(monitor.area.position) + ",\"size\":" + size_json(monitor.area.size) +
         ",\"workArea\":" + area_json(monitor.work_area) +
         ",\"scaleFactor\":" + json::number(static_cast<float>(monitor.scale_factor)) + "}";
}

}  // namespace

std::string size_json(platform::WindowSize size) {
  return "{\"width\":" + number(size.width) + ",\"height\":" + number(size.height) + "}";
}

std::string position_json(const std::optional<platform::WindowPosition>& position) {
  if (!position) return std::string(json::null);
  return "{\"x\":" + number(position->x) + ",\"y\":" + number(position->y) + "}";
}

std::string monitor_json(const std::optional<platform::Monitor>& monitor) {
  return monitor ? one_monitor_json(*monitor) : std::string(json::null);
}

std::string monitors_json(const std::vector<platform::Monitor>& monitors) {
  return json::array_of(monitors, one_monitor_json);
}

std::string web_view_json(std::string_view label, std::string_view window, platform::WindowPosition position,
                          platform::WindowSize size) {
  return "{\"label\":" + json::quote(label) + ",\"window\":" + json::quote(window) +
         ",\"position\":" + position_json(position) + ",\"size\":" + size_json(size) + "}";
}

std::string scale_json(int scale_factor) {
  return "{\"scaleFactor\":" + json::number(static_cast<float>(scale_factor)) + "}";
}

std::string focus_json(bool focused) { return "{\"focused\":" + json::boolean(focused) + "}"; }

std::string theme_json(platform::Theme theme) { return json::quote(theme == platform::Theme::dark ? "dark" : "light"); }

}  // namespace veltro::shell
