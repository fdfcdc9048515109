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
    {.name = "shell:window.title",
     .permission = permission_id::window,
     .run = window_title,
     .needs_window = true,
     .script = "title"},
    {.name = "shell:window.inner_size",
     .permission = permission_id::window,
     .run = window_inner_size,
     .needs_window = true,
     .script = "innerSize"},
    {.name = "shell:window.outer_size",
     .permission = permission_id::window,
     .run = window_outer_size,
     .needs_window = true,
     .script = "outerSize"},
    // The page's area has no position of its own: both positions are the window's (null where the display
    // server does not tell).
    {.name = "shell:window.inner_position",
     .permission = permission_id::window,
     .run = window_position,
     .needs_window = true,
     .script = "innerPosition"},
    {.name = "shell:window.outer_position",
     .permission = permission_id::window,
     .run = window_position,
     .needs_window = true,
     .script = "outerPosition"},
    {.name = "shell:window.is_maximized",
     .permission = permission_id::window,
     .run = window_flag<&platform::Window::is_maximized>,
     .needs_window = true,
     .script = "isMaximized"},
    {.name = "shell:window.is_minimized",
     .permission = permission_id::window,
     .run = window_flag<&platform::Window::is_minimized>,
     .needs_window = true,
     .script = "isMinimized"},
    {.name = "shell:window.is_focused",
     .permission = permission_id::window,
     .run = window_flag<&platform::Window::is_focused>,
     .needs_window = true,
     .script = "isFocused"},
    {.name = "shell:window.is_visible",
     .permission = permission_id::window,
     .run = window_flag<&platform::Window::is_visible>,
     .needs_window = true,
     .script = "isVisible"},
    {.name = "shell:window.scale_factor",
     .permission = permission_id::window,
     .run = window_scale_factor,
     .needs_window = true,
     .script = "scaleFactor"},
    {.name = "shell:window.toggle_maximize",
     .permission = permission_id::window,
     .run = window_toggle_maximize,
     .needs_window = true,
     .script = "toggleMaximize"},
    {.name = "shell:window.is_fullscreen",
     .permission = permission_id::window,
     .run = window_flag<&platform::Window::is_fullscreen>,
     .needs_window = true,
     .script = "isFullscreen"},
    {.name = "shell:window.is_decorated",
     .permission = permission_id::window,
     .run = window_flag<&platform::Window::is_decorated>,
     .needs_window = true,
     .script = "isDecorated"},
    {.name = "shell:window.is_resizable",
     .permission = permission_id::window,
     .run = window_flag<&platform::Window::is_resizable>,
     .needs_window = true,
     .script = "isResizable"},
    {.name = "shell:window.theme",
     .permission = permission_id::window,
     .run = window_theme,
     .needs_window = true,
     .script = "theme"},
    {.name = "shell:window.all", .permission = permission_id::window, .run = window_all, .script = "getAll"},
    {.name = "shell:window.current_monitor",
     .permission = permission_id::window,
     .run = window_current_monitor,
     .needs_window = true,
     .script = "currentMonitor"},
    {.name = "shell:window.primary_monitor",
     .permission = permission_id::window,
     .run = window_primary_monitor,
     .script = "primaryMonitor"},
    {.name = "shell:window.available_monitors",
     .permission = permission_id::window,
     .run = window_available_monitors,
     .script = "availableMonitors"},
    {.name = "shell:window.cursor_position",
     .permission = permission_id::window,
     .run = window_cursor_position,
     .script = "cursorPosition"},
    {.name = "shell:webview.toggle_devtools",
     .permission = permission_id::webview,
     .run = webview_toggle_devtools,
     .needs_window = true,
     .script = "toggleDevtools"},
    {.name = "shell:webview.all", .permission = permission_id::webview, .run = webview_all, .script = "getAll"},
    {.name = "shell:webview.position",
     .permission = permission_id::webview,
     .run = webview_position,
     .needs_window = true,
     .script = "position"},
    {.name = "shell:webview.size",
     .permission = permission_id::webview,
     .run = webview_size,
     .needs_window = true,
     .script = "size"},
};

}  // namespace

std::span<const Command> window_commands() { return rows; }

}  // namespace veltro::app
