// What the page may ask about the application itself: its identity, how it was installed, what its
// shell offers and the versions it runs with.
#include "app/command_table.h"
#include "base/json_out.h"
#include "notifications/notifications.h"
#include "shell/config.h"

namespace veltro::app {

namespace {

void app_name(CommandContext& context, CommandArgs, Reply reply) { reply(json::quote(context.identity.product_name)); }

void app_version(CommandContext& context, CommandArgs, Reply reply) { reply(json::quote(context.identity.version)); }

void app_identifier(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::quote(context.identity.bundle_id));
}

// Installed (a package, or an application bundle) or run from where it was built: the same test that
// picks the notification flow.
void app_bundle_type(CommandContext& context, CommandArgs, Reply reply) {
  reply(json::quote(notifications::is_app_bundle(context.shell) ? "package" : "build_tree"));
}

// A page's window.open of one of the allowed origins opens a window of ours beside the main one.
void app_supports_multiple_windows(CommandContext&, CommandArgs, Reply reply) { reply(json::boolean(true)); }

void app_shell_version(CommandContext& context, CommandArgs, Reply reply) {
  const auto engine = context.shell.web_engine_version();
  reply(json::object(
      {{"shell", json::text(context.identity.version)}, {"webkitgtk", engine ? json::text(*engine) : nullptr}}));
}

constexpr Command rows[] = {
    {.name = "shell:app.name", .permission = permission_id::app, .run = app_name, .script = "getName"},
    {.name = "shell:app.version", .permission = permission_id::app, .run = app_version, .script = "getVersion"},
    {.name = "shell:app.identifier",
     .permission = permission_id::app,
     .run = app_identifier,
     .script = "getIdentifier"},
    {.name = "shell:app.bundle_type",
     .permission = permission_id::app,
     .run = app_bundle_type,
     .script = "getBundleType"},
    {.name = "shell:app.supports_multiple_windows",
     .permission = permission_id::app,
     .run = app_supports_multiple_windows,
     .script = "supportsMultipleWindows"},
    {.name = "shell:app.shell_version",
     .permission = permission_id::app,
     .run = app_shell_version,
     .script = "getShellVersion"},
};

}  // namespace

std::span<const Command> app_commands() { return rows; }

}  // namespace veltro::app
