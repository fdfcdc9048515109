// The notification commands: permission query and request, and the call-recording reminder; and the
// page's own notification interface ("notification:…").
#include "app/command_table.h"
#include "base/json_out.h"
#include "notifications/bundled.h"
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
  reply(null_answer(
      notifications::show_call_recording_reminder(context.notifications, std::move(*title), std::move(*body))));
}

void interface_is_permission_granted(CommandContext& context, CommandArgs, Reply reply) {
  reply(boolean_answer(notifications::bundled::notification_interface::is_permission_granted(context.notifications)));
}

void interface_request_permission(CommandContext& context, CommandArgs, Reply reply) {
  auto state = notifications::bundled::notification_interface::request_permission(context.notifications);
  if (!state) return reply(fail(state.error()));
  reply(json::quote(*state));
}

void interface_notify(CommandContext& context, CommandArgs args, Reply reply) {
  auto title = args.string("title");
  if (!title) return reply(fail(title.error()));
  auto body = args.string("body");
  if (!body) return reply(fail(body.error()));
  reply(null_answer(notifications::bundled::notification_interface::send_notification(
      context.notifications, std::move(*title), std::move(*body))));
}

constexpr Command rows[] = {
    {"request_notification_permission", permission_id::notifications, request_permission},
    {"notification_permission_granted", permission_id::notifications, permission_granted},
    {"show_call_recording_reminder", permission_id::notifications, show_reminder},
    {"notification:is_permission_granted", permission_id::notification_interface, interface_is_permission_granted,
     false, "isPermissionGranted"},
    {"notification:request_permission", permission_id::notification_interface, interface_request_permission, false,
     "requestPermission"},
    {"notification:notify", permission_id::notification_interface, interface_notify},
};

}  // namespace

std::span<const Command> notification_commands() { return rows; }

}  // namespace veltro::app
