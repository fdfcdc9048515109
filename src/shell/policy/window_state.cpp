/*
 * Writes the window's state as a few fixed lines of text, reads it back strictly, and steps the
 * zoom. Saving passes window_state_text to replace_small_file; loading passes a size-limited read
 * to parse_window_state and falls back to the defaults if either fails. The parser expects the
 * writer's lines in the writer's order, so the two must change together. Loading does not fit the
 * size to the screen; clamp_to_work_area is a separate call.
 */
#include "shell/policy/window_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/small_file.h"
#include "base/user_dirs.h"

namespace veltro::shell {
namespace {

// Must match the whole first line, so text under another format line is refused before any field
// is read.
constexpr std::string_view format_line = "format 1";
// Sizes outside these bounds are not a window anyone left behind.
constexpr int min_side = 100;
constexpr int max_side = 32767;
constexpr std::size_t max_file_size = 4096;

// The value of "`key` VALUE" as the next line of `text`, which it consumes.
std::optional<std::string_view> take_line(std::string_view& text, std::string_view key) {
  const auto end = text.find('\n');
  // A last line without its newline counts as missing, which catches a text cut off in the middle
  // of a number.
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ' ') return std::nullopt;
  return line.substr(key.size() + 1);
}

template <class T>
std::optional<T> number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  T value{};
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The number must fill the whole value: "800px" stops at 'p' and is refused.
  if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
  return value;
}

std::optional<bool> flag(std::optional<std::string_view> text) {
  // A missing line compares equal to neither literal and so ends as no value.
  if (text == "1") return true;
  if (text == "0") return false;
  return std::nullopt;
}

}  // namespace

double nearest_zoom(double zoom) {
  // On a tie the first of the equals wins, here the smaller step: 2.25 lies 0.25 from both 2.0 and
  // 2.5 and gives 2.0.
  return *std::ranges::min_element(zoom_steps, {}, [zoom](double step) { return std::abs(step - zoom); });
}

double zoom_in(double zoom) {
  // The exact comparison of doubles works because nearest_zoom returns an element of this same
  // array, so `at` is never the end. From 1.2 the nearest is 1.25 and the result 1.5; at 3.0 it
  // stays.
  const auto at = std::ranges::find(zoom_steps, nearest_zoom(zoom));
  return at + 1 == zoom_steps.end() ? *at : *(at + 1);
}

double zoom_out(double zoom) {
  const auto at = std::ranges::find(zoom_steps, nearest_zoom(zoom));
  return at == zoom_steps.begin() ? *at : *(at - 1);
}

std::string window_state_text(const WindowState& state) {
  char zoom[32];
  // to_chars writes the shortest digits that read back to the same double, with a point in every
  // locale, as from_chars expects.
  const auto end = std::to_chars(zoom, zoom + sizeof zoom, state.zoom).ptr;
  return std::string(format_line) + "\nwidth " + std::to_string(state.width) + "\nheight " +
         std::to_string(state.height) + "\nmaximized " + (state.maximized ? "1" : "0") + "\nfullscreen " +
         (state.fullscreen ? "1" : "0") + "\nzoom " + std::string(zoom, end) + "\n";
}

std::optional<WindowState> parse_window_state(std::string_view text) {
  if (!text.starts_with(format_line) || text.size() <= format_line.size() || text[format_line.size()] != '\n')
    return std::nullopt;
  text.remove_prefix(format_line.size() + 1);
  // Each call consumes a line even when its key is wrong, so these must stay in the order
  // window_state_text writes.
  const auto width = number<int>(take_line(text, "width"));
  const auto height = number<int>(take_line(text, "height"));
  const auto maximized = flag(take_line(text, "maximized"));
  const auto fullscreen = flag(take_line(text, "fullscreen"));
  const auto zoom = number<double>(take_line(text, "zoom"));
  // Anything left after the zoom line also makes the text invalid.
  if (!width || !height || !maximized || !fullscreen || !zoom || !text.empty()) return std::nullopt;
  const auto in_range = [](int side) { return side >= min_side && side <= max_side; };
  if (!in_range(*width) || !in_range(*height)) return std::nullopt;
  // A level the keys cannot reach was not written by us.
  if (!(std::abs(nearest_zoom(*zoom) - *zoom) <= 0.001)) return std::nullopt;  // NaN too
  // Stores the step itself, not the number read: 0.6701 is within 0.001 of 0.67 and becomes
  // exactly 0.67.
  return WindowState{*width, *height, *maximized, *fullscreen, nearest_zoom(*zoom)};
}

WindowState clamp_to_work_area(WindowState state, int work_width, int work_height) {
  // A work area of zero or less sets no limit on that side.
  if (work_width > 0) state.width = std::min(state.width, work_width);
  if (work_height > 0) state.height = std::min(state.height, work_height);
  return state;
}

Result<std::filesystem::path> window_state_file() {
  auto state = state_directory();
  if (!state) return state;
  return *state / "window";
}

WindowState load_window_state(const std::filesystem::path& file, const WindowState& defaults) {
  auto text = read_small_file(file, max_file_size);
  if (!text) return defaults;
  return parse_window_state(*text).value_or(defaults);
}

Status save_window_state(const std::filesystem::path& file, const WindowState& state) {
  return replace_small_file(file, window_state_text(state));
}

}  // namespace veltro::shell
