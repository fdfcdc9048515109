#pragma once
// What the main window remembers between runs: its size, whether it was maximised or fullscreen, and the
// page's zoom. A small text file in the state folder, replaced whole on each save; a file that cannot be
// trusted counts as absent. Position is the window manager's business.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltro::shell {

struct WindowState {
  int width = 0;  // inner size when neither maximised nor fullscreen, logical pixels
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
  double zoom = 1.0;  // one of zoom_steps
  bool operator==(const WindowState&) const = default;
};

// The zoom levels the keys step through, smallest first.
inline constexpr std::array<double, 12> zoom_steps{0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

// The step nearest to `zoom` (the ends for anything beyond them), and the steps either side of it.
double nearest_zoom(double zoom);
double zoom_in(double zoom);
double zoom_out(double zoom);

// The file's text, and back; nothing when the text is damaged, from another format or out of range.
std::string window_state_text(const WindowState& state);
std::optional<WindowState> parse_window_state(std::string_view text);

// The size no larger than the work area of the monitor it opens on (a stored size from a bigger screen).
WindowState clamp_to_work_area(WindowState state, int work_width, int work_height);

// state_directory() / "window".
Result<std::filesystem::path> window_state_file();

// The stored state, or `defaults` when the file is missing or damaged.
WindowState load_window_state(const std::filesystem::path& file, const WindowState& defaults);
// Writes a draft beside the file, syncs it and renames it over the file, so that a crash leaves the old
// state or the new one whole; makes the folder (0700) when needed.
Status save_window_state(const std::filesystem::path& file, const WindowState& state);

}  // namespace veltro::shell
