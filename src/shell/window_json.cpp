/*
 * Turns window state into JSON text, building larger shapes from smaller ones. Sizes and positions
 * are serialised first, then nested through json::raw because they are already JSON, while names
 * and labels go through json::text. Areas, monitors and web views share the same two helpers, so a
 * change to either shape reaches all of them.
 */
#include "shell/window_json.h"

#include "base/json_out.h"

namespace veltro::shell {

namespace {

std::string area_json(const platform::Area& area) {
  return json::object(
      {{"position", json::raw(position_json(area.position))}, {"size", json::raw(size_json(area.size))}});
}

std::string one_monitor_json(const platform::Monitor& monitor) {
  // An unnamed monitor keeps its "name" key with a null value, so the object has the same keys
  // either way.
  return json::object({{"name", monitor.name ? json::text(*monitor.name) : nullptr},
                       {"position", json::raw(position_json(monitor.area.position))},
                       {"size", json::raw(size_json(monitor.area.size))},
                       {"workArea", json::raw(area_json(monitor.work_area))},
                       {"scaleFactor", static_cast<float>(monitor.scale_factor)}});
}

}  // namespace

std::string size_json(platform::WindowSize size) {
  return json::object({{"width", size.width}, {"height", size.height}});
}

std::string position_json(const std::optional<platform::WindowPosition>& position) {
  // An absent position becomes null as a whole, not an object with null coordinates.
  if (!position) return std::string(json::null);
  return json::object({{"x", position->x}, {"y", position->y}});
}

std::string monitor_json(const std::optional<platform::Monitor>& monitor) {
  return monitor ? one_monitor_json(*monitor) : std::string(json::null);
}

std::string monitors_json(const std::vector<platform::Monitor>& monitors) {
  return json::array_of(monitors, one_monitor_json);
}

// The position is not optional here, so it is written as an object, never as null.
std::string web_view_json(std::string_view label, std::string_view window, platform::WindowPosition position,
                          platform::WindowSize size) {
  return json::object({{"label", json::text(label)},
                       {"window", json::text(window)},
                       {"position", json::raw(position_json(position))},
                       {"size", json::raw(size_json(size))}});
}

std::string scale_json(int scale_factor) { return json::object({{"scaleFactor", static_cast<float>(scale_factor)}}); }

std::string focus_json(bool focused) { return json::object({{"focused", focused}}); }

// The result is a quoted JSON string, not an object; any value other than dark gives "light".
std::string theme_json(platform::Theme theme) { return json::quote(theme == platform::Theme::dark ? "dark" : "light"); }

}  // namespace veltro::shell
