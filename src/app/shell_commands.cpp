// The shell operations between pages and the links the application was opened with: events and deep links.
#include "app/command_table.h"
#include "base/json_out.h"
#include "shell/event_listeners.h"

namespace veltro::app {

namespace {

// The payload is passed on as JSON text, null when absent.
void emit_event(CommandContext& context, CommandArgs args, std::optional<std::string_view> target, Reply& reply) {
  // The common part of both emit commands; `target` is none for event_emit and the name given for
  // event_emit_to.
  auto event = args.string("event");
  if (!event) return reply(fail(event.error()));
  auto payload = args.json_text("payload");
  if (!payload) return reply(fail(payload.error()));
  // An absent payload is sent as the text null, so that what is passed on is still JSON.
  context.shell.emit(*event, payload->value_or(std::string(json::null)), target);
  reply(std::string(json::null));
}

void event_emit(CommandContext& context, CommandArgs args, Reply reply) {
  emit_event(context, std::move(args), std::nullopt, reply);
}

// The target has to be read before `args` is moved into emit_event. What is passed on is a view of
// the local `target`, which lives until that call returns.
void event_emit_to(CommandContext& context, CommandArgs args, Reply reply) {
  auto target = args.string("target");
  if (!target) return reply(fail(target.error()));
  emit_event(context, std::move(args), *target, reply);
}

// Listening is registered for the calling document, taken from the context. The answer is null
// either way, and does not say whether anything changed.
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

// Without links the answer is null and not an empty array.
void deep_link_get_current(CommandContext& context, CommandArgs, Reply reply) {
  auto links = context.shell.current_links();
  reply(links ? json::string_array(*links) : std::string(json::null));
}

// The listen row takes its name from the constant in shell/event_listeners.h, so the two cannot
// drift apart.
constexpr Command rows[] = {
    {"shell:event.emit", permission_id::event, event_emit},
    {"shell:event.emit_to", permission_id::event, event_emit_to},
    {.name = shell::listen_command, .permission = permission_id::event, .run = event_listen, .needs_window = true},
    {.name = "shell:event.unlisten", .permission = permission_id::event, .run = event_unlisten, .needs_window = true},
    {.name = "shell:deep_link.get_current",
     .permission = permission_id::deep_link,
     .run = deep_link_get_current,
     .script = "getCurrent"},
};

}  // namespace

std::span<const Command> shell_commands() { return rows; }

}  // namespace veltro::app
