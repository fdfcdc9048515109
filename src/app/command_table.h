#pragma once
// The command registry: every call a page can make (the application's commands, the shell operations
// and the notification interface), each a row with its exact name, the permission set that admits it
// and its handler, which decodes its arguments through CommandArgs.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_args.h"
#include "base/result.h"
#include "platform/shell.h"
#include "shell/access_control.h"
#include "shell/desktop_app.h"
#include "shell/resources.h"

// The services the context lends; each area file includes the ones it calls.
namespace veltro::audio {
class Recorder;
}
namespace veltro::notifications {
struct Notifications;
class PageNotifications;
}  // namespace veltro::notifications
namespace veltro::platform {
class AudioInput;
class DeviceActivity;
class Tray;
}  // namespace veltro::platform
namespace veltro::shell {
struct Identity;
}

namespace veltro::app {

using shell::Answer;
using shell::Reply;
namespace permission_id = shell::permission_id;

// What the commands borrow; everything outlives the table.
struct CommandContext {
  platform::Shell& shell;
  const shell::Identity& identity;
  audio::Recorder& recorder;
  platform::AudioInput& audio_input;
  notifications::Notifications& notifications;
  platform::DeviceActivity& device_activity;
  // What the documents created; each row uses it with the calling document as the owner.
  shell::ResourceTable& resources;
  notifications::PageNotifications& page_notifications;
  platform::Tray& tray;
  // The calling document and its window, for the rows that act on them; no window where there is none.
  platform::CallingDocument caller = {};
  std::shared_ptr<platform::Window> window = nullptr;
};

// The caller's resource of kind T with this id, or under `key`; any other id (unknown, closed, another
// document's or of another kind) answers "resource ID not found".
template <class T>
Result<std::shared_ptr<T>> caller_resource(const CommandContext& context, std::uint64_t id) {
  auto resource = context.resources.get<T>(context.caller, id);
  if (!resource) return fail(shell::unknown_resource(id));
  return resource;
}
template <class T>
Result<std::shared_ptr<T>> caller_resource(const CommandContext& context, CommandArgs& args,
                                           std::string_view key = "id") {
  auto id = args.u64(key);
  if (!id) return fail(id.error());
  return caller_resource<T>(context, *id);
}

struct Command {
  std::string_view name;
  std::string_view permission;
  // Main thread. Answers through `reply` exactly once: before returning (sync) or from a task (async).
  void (*run)(CommandContext& context, CommandArgs args, Reply reply);
  // A window or document operation: served only to a caller in a window.
  bool needs_window = false;
  // The method that offers the row to the page: window.__VELTRO__.<group>.<script>, the group being the
  // name's group in lower camel case ("shell:deep_link.get_current" is deepLink.getCurrent, every
  // "notification:" row is in notification). Empty when the page script wraps the row by hand or uses
  // it only inside.
  std::string_view script = {};
};

// Each area contributes its rows.
std::span<const Command> app_commands();
std::span<const Command> audio_commands();
std::span<const Command> call_detection_commands();
std::span<const Command> image_commands();
std::span<const Command> menu_commands();
std::span<const Command> notification_commands();
std::span<const Command> path_commands();
std::span<const Command> resource_commands();
std::span<const Command> shell_commands();
std::span<const Command> tray_commands();
std::span<const Command> upload_commands();
std::span<const Command> window_commands();

// The permission sets the access check resolves, one per permission named by the rows, with the
// names of their rows.
std::vector<shell::Permission> permission_sets();

// Any thread. The row named exactly `name`, or null.
const Command* find_command(std::string_view name);

// The page script namespace that offers a row: the group of "shell:<group>.<operation>" in lower camel
// case, "notification" for every "notification:" row; empty for the application's own commands.
std::string page_group(std::string_view command_name);

// The page script's generated namespaces as JSON, {"<group>":{"<script>":"<row name>",...},...}: every row
// with a script name under its group, groups and methods in row order.
std::string page_namespaces();

// JSON null for success, the error text otherwise.
Answer null_answer(const Status& status);

class CommandTable {
 public:
  explicit CommandTable(CommandContext context);

  // Main thread. Answers "Command NAME not found" for a name outside the table (matched byte for byte)
  // and for a window operation without a window; refuses arguments that are not well-formed JSON
  // before any handler runs; otherwise runs the row.
  void handle(std::string_view name, std::string_view args_json, const platform::CallingDocument& caller, Reply reply);

 private:
  CommandContext context_;
};

}  // namespace veltro::app
