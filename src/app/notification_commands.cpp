// The notification commands: permission query and request, and the call-recording reminder; and the
// page's own notification interface ("notification:…"): notifications with ids, channels, action types
// and times, the pending and active ones, the channels.

#include "app/command_table.h"
#include "base/json_out.h"
#include "notifications/notifications.h"
#include "notifications/page_notifications.h"

namespace veltro::app {

namespace {

// Shared by the three handlers that answer yes or no. A refused permission is not a failure: a
// successful false becomes the JSON answer false, and only an error in finding out becomes a
// failed answer, so the page can tell the two apart.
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

// Both texts are required. They are read in order, so when both are missing the error reported is
// the title's. Each failing read returns together with its reply, which keeps the handler to one
// answer.
void show_reminder(CommandContext& context, CommandArgs args, Reply reply) {
  auto title = args.string("title");
  if (!title) return reply(fail(title.error()));
  auto body = args.string("body");
  if (!body) return reply(fail(body.error()));
  reply(null_answer(
      notifications::show_call_recording_reminder(context.notifications, std::move(*title), std::move(*body))));
}

void interface_is_permission_granted(CommandContext& context, CommandArgs, Reply reply) {
  reply(boolean_answer(context.page_notifications.is_permission_granted()));
}

// Unlike request_permission above, this answers with the state as a quoted JSON string, not with a
// boolean.
void interface_request_permission(CommandContext& context, CommandArgs, Reply reply) {
  auto state = context.page_notifications.request_permission();
  if (!state) return reply(fail(state.error()));
  reply(json::quote(*state));
}

void interface_notify(CommandContext& context, CommandArgs args, Reply reply) {
  auto title = args.string("title");
  if (!title) return reply(fail(title.error()));
  auto body = args.string("body");
  if (!body) return reply(fail(body.error()));
  reply(null_answer(context.page_notifications.notify(std::move(*title), std::move(*body))));
}

using notifications::epoch_millis;
using notifications::PageNotifications;

// The key's string when it is there (null counts as absent), none otherwise.
Result<std::optional<std::string>> optional_string(CommandArgs& args, std::string_view key) {
  // The raw JSON is looked at before string() is called, so that an absent key or a null ends as
  // "none" and not as an error. {"body":null} gives an empty optional, while {"body":""} gives an
  // optional that holds an empty string; any other value is left to string(), whose error is
  // passed on.
  auto text = args.json_text(key);
  if (!text) return fail(text.error());
  // The order of the two tests matters: the text may be compared with null only once it is known
  // to be there.
  if (!*text || **text == json::null) return std::optional<std::string>();
  auto value = args.string(key);
  if (!value) return fail(value.error());
  return std::optional<std::string>(std::move(*value));
}

// Keeps "none" apart from an empty string on the way out: none becomes JSON null, and the key is
// still written.
json::Value optional_json(const std::optional<std::string>& text) { return text ? json::text(*text) : nullptr; }

// {"id","title","body","channelId","actionTypeId","at"}, `at` in milliseconds since the epoch or null.
std::string notices_json(const std::vector<notifications::Notice>& notices) {
  return json::array_of(notices, [](const notifications::Notice& notice) {
    // A missing channel, action type or time is written as null, so each object has the same six
    // keys. The explicit json::Value around the time gives both arms of the conditional one type.
    return json::object({{"id", json::text(notice.id)},
                         {"title", json::text(notice.title)},
                         {"body", json::text(notice.body)},
                         {"channelId", optional_json(notice.channel)},
                         {"actionTypeId", optional_json(notice.action_type)},
                         {"at", notice.at ? json::Value(epoch_millis(*notice.at)) : nullptr}});
  });
}

// Reads and checks every argument before the request is filled in and shown, so a bad argument
// never leaves a notification half made. Only "id" and "title" are required.
void interface_show(CommandContext& context, CommandArgs args, Reply reply) {
  notifications::NoticeRequest request;
  auto id = args.string("id");
  if (!id) return reply(fail(id.error()));
  auto title = args.string("title");
  if (!title) return reply(fail(title.error()));
  auto body = optional_string(args, "body");
  if (!body) return reply(fail(body.error()));
  auto channel = optional_string(args, "channelId");
  if (!channel) return reply(fail(channel.error()));
  auto action_type = optional_string(args, "actionTypeId");
  if (!action_type) return reply(fail(action_type.error()));
  // The same absent-or-null test as in optional_string, written out here because the value is a
  // number. Without a time, request.at stays unset.
  auto at_text = args.json_text("at");
  if (!at_text) return reply(fail(at_text.error()));
  if (*at_text && **at_text != json::null) {
    auto millis = args.u64("at");
    if (!millis) return reply(fail(millis.error()));
    // The result is empty when the milliseconds cannot be held as a time. A signed 64-bit count of
    // nanoseconds since 1970 ends in the year 2262, at about 9,223,372,036,854 ms, while a u64 of
    // milliseconds goes far beyond it. So 1,700,000,000,000 (November 2023) is accepted, and
    // 10,000,000,000,000 is answered with the error below.
    request.at = notifications::time_after_epoch(*millis);
    if (!request.at) return reply(fail("a notification's time lies past the year 2262"));
  }
  // The owner comes from the calling context and is not read from the arguments, so a page cannot
  // name another document as the owner.
  request.owner = context.caller;
  request.id = std::move(*id);
  request.title = std::move(*title);
  // An absent body becomes an empty text, whereas the channel and the action type below stay
  // optional, so "none" is still distinct from an empty id there.
  request.body = body->value_or("");
  request.channel = std::move(*channel);
  request.action_type = std::move(*action_type);
  reply(null_answer(context.page_notifications.show(std::move(request))));
}

// Answers null once the ids have been read; nothing is said about which of them matched a
// notification. interface_remove differs in passing on the result of its call.
void interface_cancel(CommandContext& context, CommandArgs args, Reply reply) {
  auto ids = args.strings("ids");
  if (!ids) return reply(fail(ids.error()));
  context.page_notifications.cancel(*ids);
  reply(std::string(json::null));
}

void interface_remove(CommandContext& context, CommandArgs args, Reply reply) {
  auto ids = args.strings("ids");
  if (!ids) return reply(fail(ids.error()));
  reply(null_answer(context.page_notifications.remove(*ids)));
}

void interface_pending(CommandContext& context, CommandArgs, Reply reply) {
  reply(notices_json(context.page_notifications.pending()));
}

void interface_active(CommandContext& context, CommandArgs, Reply reply) {
  reply(notices_json(context.page_notifications.active()));
}

void interface_create_channel(CommandContext& context, CommandArgs args, Reply reply) {
  // Made first with its own defaults, so that importance and sound keep them unless the arguments
  // below replace them.
  notifications::Channel channel;
  auto id = args.string("id");
  if (!id) return reply(fail(id.error()));
  auto name = args.string("name");
  if (!name) return reply(fail(name.error()));
  auto importance = optional_string(args, "importance");
  if (!importance) return reply(fail(importance.error()));
  // A null importance counts as absent, but an unknown word fails the whole command and does not
  // fall back to the default: "urgent" is answered with "unknown importance: urgent (low, default
  // or high)" and no channel is created.
  if (*importance) {
    auto level = notifications::parse_importance(**importance);
    if (!level) return reply(fail("unknown importance: " + **importance + " (low, default or high)"));
    channel.importance = *level;
  }
  if (args.has("sound")) {
    auto sound = args.boolean("sound");
    if (!sound) return reply(fail(sound.error()));
    channel.sound = *sound;
  }
  channel.id = std::move(*id);
  channel.name = std::move(*name);
  reply(null_answer(context.page_notifications.create_channel(std::move(channel))));
}

void interface_remove_channel(CommandContext& context, CommandArgs args, Reply reply) {
  auto id = args.string("id");
  if (!id) return reply(fail(id.error()));
  reply(null_answer(context.page_notifications.remove_channel(*id)));
}

// [{"id","name","importance","sound"}]
void interface_channels(CommandContext& context, CommandArgs, Reply reply) {
  // The importance goes out by name and not as the enum's number, so the page does not depend on
  // the order of the enum.
  reply(json::array_of(context.page_notifications.channels(), [](const auto& channel) {
    return json::object({{"id", json::text(channel.id)},
                         {"name", json::text(channel.name)},
                         {"importance", json::text(notifications::importance_name(channel.importance))},
                         {"sound", channel.sound}});
  }));
}

// {"types":[{"id","actions":[{"id","title"}]}]}
Result<std::vector<notifications::ActionType>> decode_action_types(CommandArgs& args) {
  // All or nothing: the first unreadable entry at either depth returns its error and drops what
  // was decoded so far, so a partial list is never registered. An empty "types" array is no error
  // and gives an empty list.
  auto types = args.objects("types");
  if (!types) return fail(types.error());
  std::vector<notifications::ActionType> out;
  for (CommandArgs& type : *types) {
    auto id = type.string("id");
    if (!id) return fail(id.error());
    auto actions = type.objects("actions");
    if (!actions) return fail(actions.error());
    notifications::ActionType decoded{std::move(*id), {}};
    for (CommandArgs& action : *actions) {
      auto action_id = action.string("id");
      if (!action_id) return fail(action_id.error());
      auto title = action.string("title");
      if (!title) return fail(title.error());
      decoded.actions.push_back({std::move(*action_id), std::move(*title)});
    }
    // Added only after all its actions have been read;
    // {"id":"call","actions":[{"id":"answer","title":"Answer"}]} becomes one type holding one
    // action.
    out.push_back(std::move(decoded));
  }
  return out;
}

void interface_register_action_types(CommandContext& context, CommandArgs args, Reply reply) {
  auto types = decode_action_types(args);
  if (!types) return reply(fail(types.error()));
  reply(null_answer(context.page_notifications.register_action_types(std::move(*types))));
}

// Each row ties a command's name to the permission it needs and to its handler. The first three
// fall under the notifications permission, the "notification:" rows under that of the interface.
// Those three and "notification:notify" set no `script` name and leave that field at its default.
constexpr Command rows[] = {
    {"request_notification_permission", permission_id::notifications, request_permission},
    {"notification_permission_granted", permission_id::notifications, permission_granted},
    {"show_call_recording_reminder", permission_id::notifications, show_reminder},
    {.name = "notification:is_permission_granted",
     .permission = permission_id::notification_interface,
     .run = interface_is_permission_granted,
     .script = "isPermissionGranted"},
    {.name = "notification:request_permission",
     .permission = permission_id::notification_interface,
     .run = interface_request_permission,
     .script = "requestPermission"},
    {"notification:notify", permission_id::notification_interface, interface_notify},
    {.name = "notification:show",
     .permission = permission_id::notification_interface,
     .run = interface_show,
     .script = "show"},
    {.name = "notification:cancel",
     .permission = permission_id::notification_interface,
     .run = interface_cancel,
     .script = "cancel"},
    {.name = "notification:pending",
     .permission = permission_id::notification_interface,
     .run = interface_pending,
     .script = "pending"},
    {.name = "notification:active",
     .permission = permission_id::notification_interface,
     .run = interface_active,
     .script = "active"},
    {.name = "notification:remove",
     .permission = permission_id::notification_interface,
     .run = interface_remove,
     .script = "remove"},
    {.name = "notification:create_channel",
     .permission = permission_id::notification_interface,
     .run = interface_create_channel,
     .script = "createChannel"},
    {.name = "notification:channels",
     .permission = permission_id::notification_interface,
     .run = interface_channels,
     .script = "channels"},
    {.name = "notification:remove_channel",
     .permission = permission_id::notification_interface,
     .run = interface_remove_channel,
     .script = "removeChannel"},
    {.name = "notification:register_action_types",
     .permission = permission_id::notification_interface,
     .run = interface_register_action_types,
     .script = "registerActionTypes"},
};

}  // namespace

// The span refers to an array with static storage, so it stays valid for the whole run and the
// caller has nothing to free.
std::span<const Command> notification_commands() { return rows; }

}  // namespace veltro::app
