// The window reads beyond the calling window's basic state: its remaining properties, the desktop's
// theme, the windows and web views, the calling web view's place and size, the monitors and the pointer.
// None of them changes anything.
#include <algorithm>

#include "app/command_table.h"
#include "base/json_out.h"
#include "shell/window_json.h"

namespace veltro::app {

namespace {

void window_is_fullscreen(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean(context.window->is_fullscreen()));
}

void window_is_decorated(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean(context.window->is_decorated()));
}

void window_is_resizable(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean(context.window->is_resizable()));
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

constexpr Command rows[] = {
    {"shell:window.is_fullscreen", permission_id::window, window_is_fullscreen, true, "isFullscreen"},
    {"shell:window.is_decorated", permission_id::window, window_is_decorated, true, "isDecorated"},
    {"shell:window.is_resizable", permission_id::window, window_is_resizable, true, "isResizable"},
    {"shell:window.theme", permission_id::window, window_theme, true, "theme"},
    {"shell:window.all", permission_id::window, window_all, false, "getAll"},
    {"shell:window.current_monitor", permission_id::window, window_current_monitor, true, "currentMonitor"},
    {"shell:window.primary_monitor", permission_id::window, window_primary_monitor, false, "primaryMonitor"},
    {"shell:window.available_monitors", permission_id::window, window_available_monitors, false, "availableMonitors"},
    {"shell:window.cursor_position", permission_id::window, window_cursor_position, false, "cursorPosition"},
    {"shell:webview.all", permission_id::webview, webview_all, false, "getAll"},
    {"shell:webview.position", permission_id::webview, webview_position, true, "position"},
    {"shell:webview.size", permission_id::webview, webview_size, true, "size"},
};

}  // namespace

std::span<const Command> window_commands() { return rows; }

}  // namespace veltro::app
