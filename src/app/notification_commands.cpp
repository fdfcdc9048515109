// The notification commands: permission query and request, and the call-recording reminder.
#include "app/command_table.h"
#include "app/json_out.h"
#include "notifications/notifications.h"

namespace veltro::app {

namespace {

Answer boolean_answer(const Result<bool>& granted) {
  if (!granted) return fail(granted.error());
  return json::boolean(*granted);
}

void request_permission(CommandContext& context, CommandArgs, Reply reply) {
  reply(boolean_answer(notifications::request_notification_permission(context.notifications)));
}

void permission_granted(CommandContext& context, CommandArgs, Reply reply) {
  reply(boolean_answer(notifications::notification_permission_granted(context.notifications)));
}

void show_reminder(CommandContext& context, CommandArgs args, Reply reply) {
  auto title = args.string("title");
  if (!title) return reply(fail(title.error()));
  auto body = args.string("body");
  if (!body) return reply(fail(body.error()));
  Status shown = notifications::show_call_recording_reminder(context.notifications, std::move(*title), std::move(*body));
  if (!shown) return reply(fail(shown.error()));
  reply(std::string(json::null));
}

constexpr Command rows[] = {
    {"request_notification_permission", request_permission},
    {"notification_permission_granted", permission_granted},
    {"show_call_recording_reminder", show_reminder},
};

}  // namespace

std::span<const Command> notification_commands() { return rows; }

}  // namespace veltro::app
