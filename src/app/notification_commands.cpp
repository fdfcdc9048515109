// The notification commands: permission query and request, and the call-recording reminder; and the
// page's own notification interface.
#include "app/command_table.h"
#include "app/json_out.h"
#include "app/notification_plugin.h"
#include "notifications/notifications.h"
#include "notifications/page_interface.h"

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

Answer null_answer(const Status& status) {
  if (!status) return fail(status.error());
  return std::string(json::null);
}

void show_reminder(CommandContext& context, CommandArgs args, Reply reply) {
  auto title = args.string("title");
  if (!title) return reply(fail(title.error()));
  auto body = args.string("body");
  if (!body) return reply(fail(body.error()));
  reply(null_answer(notifications::show_call_recording_reminder(context.notifications, std::move(*title), std::move(*body))));
}

Answer permission_state_answer(const Result<std::string>& state) {
  if (!state) return fail(state.error());
  return json::quote(*state);
}

Answer notify_answer(notifications::Notifications& notifications, CommandArgs args) {
  auto title = args.string("title");
  if (!title) return fail(title.error());
  auto body = args.string("body");
  if (!body) return fail(body.error());
  return null_answer(notifications::page_interface::send_notification(notifications, std::move(*title), std::move(*body)));
}

constexpr Command rows[] = {
    {"request_notification_permission", request_permission},
    {"notification_permission_granted", permission_granted},
    {"show_call_recording_reminder", show_reminder},
};

}  // namespace

std::span<const Command> notification_commands() { return rows; }

bool handle_notification_interface(notifications::Notifications& notifications, std::string_view name,
                                   std::string_view args_json, Reply& reply) {
  if (name == "notification:is_permission_granted")
    reply(boolean_answer(notifications::page_interface::is_permission_granted(notifications)));
  else if (name == "notification:request_permission")
    reply(permission_state_answer(notifications::page_interface::request_permission(notifications)));
  else if (name == "notification:notify")
    reply(notify_answer(notifications, CommandArgs(name, args_json)));
  else
    return false;
  return true;
}

}  // namespace veltro::app
