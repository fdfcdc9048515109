// The window and web view groups: the calling window's state and properties, the desktop's theme, the
// windows and web views, the calling web view's place and size, the monitors and the pointer. Only the
// maximise and devtools toggles change anything.
#include <algorithm>

#include "app/command_table.h"
#include "base/json_out.h"
#include "shell/window_json.h"

namespace veltro::app {

namespace {

// A yes-or-no read of the calling window.
template <bool (platform::Window::*read)()>
void window_flag(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean((*context.window.*read)()));
}

void window_title(CommandContext& context, CommandArgs, Reply reply) { reply(json::quote(context.window->title())); }

void window_inner_size(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::size_json(context.window->inner_size()));
}

void window_outer_size(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::size_json(context.window->outer_size()));
}

void window_position(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::position_json(context.window->position()));
}

void window_scale_factor(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::number(static_cast<float>(context.window->scale_factor())));
}

void window_toggle_maximize(CommandContext& context, CommandArgs, Reply reply) {
  context.window->toggle_maximize();
  reply(std::string(json::null));
}

void window_theme(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::theme_json(context.shell.theme()));
}

void window_all(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::string_array(context.shell.window_labels()));
}

void window_current_monitor(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::monitor_json(context.window->monitor()));
}

void window_primary_monitor(CommandContext& context, CommandArgs, Reply reply) {
  auto monitors = context.shell.monitors();
  auto primary = std::ranges::find_if(monitors, &platform::Monitor::primary);
  reply(shell::monitor_json(primary == monitors.end() ? std::nullopt : std::optional(*primary)));
}

void window_available_monitors(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::monitors_json(context.shell.monitors()));
}

void window_cursor_position(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::position_json(context.shell.cursor_position()));
}

// Each window shows one web view, labelled as its window.
void webview_all(CommandContext& context, CommandArgs, Reply reply) {
  std::string out = "[";
  for (const auto& label : context.shell.window_labels()) {
    auto window = context.shell.window(label);
    if (window == nullptr) continue;
    if (out.size() > 1) out += ',';
    out += shell::web_view_json(label, label, window->view_position(), window->inner_size());
  }
  reply(out + "]");
}

// The calling document's web view: its place in its window, and its size (the page's area).
void webview_position(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::position_json(context.window->view_position()));
}

void webview_size(CommandContext& context, CommandArgs, Reply reply) {
  reply(shell::size_json(context.window->inner_size()));
}

void webview_toggle_devtools(CommandContext& context, CommandArgs, Reply reply) {
  context.window->toggle_devtools();
  reply(std::string(json::null));
}

constexpr Command rows[] = {
    {"shell:window.title", permission_id::window, window_title, true, "title"},
    {"shell:window.inner_size", permission_id::window, window_inner_size, true, "innerSize"},
    {"shell:window.outer_size", permission_id::window, window_outer_size, true, "outerSize"},
    // The page's area has no position of its own: both positions are the window's (null where the display
    // server does not tell).
    {"shell:window.inner_position", permission_id::window, window_position, true, "innerPosition"},
    {"shell:window.outer_position", permission_id::window, window_position, true, "outerPosition"},
    {"shell:window.is_maximized", permission_id::window, window_flag<&platform::Window::is_maximized>, true,
     "isMaximized"},
    {"shell:window.is_minimized", permission_id::window, window_flag<&platform::Window::is_minimized>, true,
     "isMinimized"},
    {"shell:window.is_focused", permission_id::window, window_flag<&platform::Window::is_focused>, true, "isFocused"},
    {"shell:window.is_visible", permission_id::window, window_flag<&platform::Window::is_visible>, true, "isVisible"},
    {"shell:window.scale_factor", permission_id::window, window_scale_factor, true, "scaleFactor"},
    {"shell:window.toggle_maximize", permission_id::window, window_toggle_maximize, true, "toggleMaximize"},
    {"shell:window.is_fullscreen", permission_id::window, window_flag<&platform::Window::is_fullscreen>, true,
     "isFullscreen"},
    {"shell:window.is_decorated", permission_id::window, window_flag<&platform::Window::is_decorated>, true,
     "isDecorated"},
    {"shell:window.is_resizable", permission_id::window, window_flag<&platform::Window::is_resizable>, true,
     "isResizable"},
    {"shell:window.theme", permission_id::window, window_theme, true, "theme"},
    {"shell:window.all", permission_id::window, window_all, false, "getAll"},
    {"shell:window.current_monitor", permission_id::window, window_current_monitor, true, "currentMonitor"},
    {"shell:window.primary_monitor", permission_id::window, window_primary_monitor, false, "primaryMonitor"},
    {"shell:window.available_monitors", permission_id::window, window_available_monitors, false, "availableMonitors"},
    {"shell:window.cursor_position", permission_id::window, window_cursor_position, false, "cursorPosition"},
    {"shell:webview.toggle_devtools", permission_id::webview, webview_toggle_devtools, true, "toggleDevtools"},
    {"shell:webview.all", permission_id::webview, webview_all, false, "getAll"},
    {"shell:webview.position", permission_id::webview, webview_position, true, "position"},
    {"shell:webview.size", permission_id::webview, webview_size, true, "size"},
};

}  // namespace

std::span<const Command> window_commands() { return rows; }

}  // namespace veltro::app
