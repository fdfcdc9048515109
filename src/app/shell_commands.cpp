// The shell operations the page interface uses: events between pages, the links the application was
// opened with, and the calling window's state.
#include "app/command_table.h"
#include "base/json_out.h"
#include "shell/event_listeners.h"
#include "shell/window_json.h"

namespace veltro::app {

namespace {

using shell::position_json;
using shell::size_json;

// The payload is passed on as JSON text, null when absent.
void emit_event(CommandContext& context, CommandArgs args, std::optional<std::string_view> target, Reply& reply) {
  auto event = args.string("event");
  if (!event) return reply(fail(event.error()));
  auto payload = args.json_text("payload");
  if (!payload) return reply(fail(payload.error()));
  context.shell.emit(*event, payload->value_or(std::string(json::null)), target);
  reply(std::string(json::null));
}

void event_emit(CommandContext& context, CommandArgs args, Reply reply) {
  emit_event(context, std::move(args), std::nullopt, reply);
}

void event_emit_to(CommandContext& context, CommandArgs args, Reply reply) {
  auto target = args.string("target");
  if (!target) return reply(fail(target.error()));
  emit_event(context, std::move(args), *target, reply);
}

void change_listening(CommandContext& context, CommandArgs args, bool listen, Reply& reply) {
  auto event = args.string("event");
  if (!event) return reply(fail(event.error()));
  listen ? context.shell.listen(context.caller, *event) : context.shell.unlisten(context.caller, *event);
  reply(std::string(json::null));
}

void event_listen(CommandContext& context, CommandArgs args, Reply reply) {
  change_listening(context, std::move(args), true, reply);
}

void event_unlisten(CommandContext& context, CommandArgs args, Reply reply) {
  change_listening(context, std::move(args), false, reply);
}

void deep_link_get_current(CommandContext& context, CommandArgs, Reply reply) {
  auto links = context.shell.current_links();
  reply(links ? json::string_array(*links) : std::string(json::null));
}

void window_title(CommandContext& context, CommandArgs, Reply reply) { reply(json::quote(context.window->title())); }

void window_inner_size(CommandContext& context, CommandArgs, Reply reply) {
  reply(size_json(context.window->inner_size()));
}

void window_outer_size(CommandContext& context, CommandArgs, Reply reply) {
  reply(size_json(context.window->outer_size()));
}

void window_position(CommandContext& context, CommandArgs, Reply reply) {
  reply(position_json(context.window->position()));
}

void window_is_maximized(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean(context.window->is_maximized()));
}

void window_is_minimized(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean(context.window->is_minimized()));
}

void window_is_focused(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean(context.window->is_focused()));
}

void window_is_visible(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::boolean(context.window->is_visible()));
}

void window_scale_factor(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::number(static_cast<float>(context.window->scale_factor())));
}

void window_toggle_maximize(CommandContext& context, CommandArgs, Reply reply) {
  context.window->toggle_maximize();
  reply(std::string(json::null));
}

void webview_toggle_devtools(CommandContext& context, CommandArgs, Reply reply) {
  context.window->toggle_devtools();
  reply(std::string(json::null));
}

constexpr Command rows[] = {
    {"shell:event.emit", permission_id::event, event_emit},
    {"shell:event.emit_to", permission_id::event, event_emit_to},
    {shell::listen_command, permission_id::event, event_listen, true},
    {"shell:event.unlisten", permission_id::event, event_unlisten, true},
    {"shell:deep_link.get_current", permission_id::deep_link, deep_link_get_current, false, "getCurrent"},
    {"shell:window.title", permission_id::window, window_title, true, "title"},
    {"shell:window.inner_size", permission_id::window, window_inner_size, true, "innerSize"},
    {"shell:window.outer_size", permission_id::window, window_outer_size, true, "outerSize"},
    // The page's area has no position of its own: both positions are the window's (null where the display
    // server does not tell).
    {"shell:window.inner_position", permission_id::window, window_position, true, "innerPosition"},
    {"shell:window.outer_position", permission_id::window, window_position, true, "outerPosition"},
    {"shell:window.is_maximized", permission_id::window, window_is_maximized, true, "isMaximized"},
    {"shell:window.is_minimized", permission_id::window, window_is_minimized, true, "isMinimized"},
    {"shell:window.is_focused", permission_id::window, window_is_focused, true, "isFocused"},
    {"shell:window.is_visible", permission_id::window, window_is_visible, true, "isVisible"},
    {"shell:window.scale_factor", permission_id::window, window_scale_factor, true, "scaleFactor"},
    {"shell:window.toggle_maximize", permission_id::window, window_toggle_maximize, true, "toggleMaximize"},
    {"shell:webview.toggle_devtools", permission_id::webview, webview_toggle_devtools, true, "toggleDevtools"},
};

}  // namespace

std::span<const Command> shell_commands() { return rows; }

}  // namespace veltro::app
