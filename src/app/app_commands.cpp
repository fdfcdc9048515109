// What the page may ask about the application itself: its identity, how it was installed, what its
// shell offers and the versions it runs with.
#include "app/command_table.h"
#include "base/json_out.h"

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
    {"shell:app.name", permission_id::app, app_name, false, "getName"},
    {"shell:app.version", permission_id::app, app_version, false, "getVersion"},
    {"shell:app.identifier", permission_id::app, app_identifier, false, "getIdentifier"},
    {"shell:app.bundle_type", permission_id::app, app_bundle_type, false, "getBundleType"},
    {"shell:app.supports_multiple_windows", permission_id::app, app_supports_multiple_windows, false,
     "supportsMultipleWindows"},
    {"shell:app.shell_version", permission_id::app, app_shell_version, false, "getShellVersion"},
};

}  // namespace

std::span<const Command> app_commands() { return rows; }

}  // namespace veltro::app
