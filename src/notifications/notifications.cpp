#include "notifications/notifications.h"

#include <system_error>
#include <utility>

#include "base/bundle_id.h"
#include "base/log.h"
#include "notifications/bundled.h"
#include "notifications/main_thread_bridge.h"

namespace veltro::notifications {

namespace {

// Any thread (the main thread in practice). A reminder of an unbundled launch, shown on the main thread
// through the legacy library and attributed to the application the library names for development runs
// (on Linux, the program itself).
Status show_unbundled_notification(Notifications& notifications, std::string title, std::string body) {
  return ask_on_main<void>(
      notifications.shell,
      [&legacy = notifications.legacy, title = std::move(title), body = std::move(body)](const ReplySlot<void>& slot) {
        (void)legacy.set_application_identity(legacy.unbundled_attribution());  // only the first call counts
        Status shown = legacy.show(title, body);
        if (shown)
          log_line("dev notification sent (attributed to Terminal): " + title);
        else
          log_line("dev notification error: " + shown.error());
        reply_once<void>(slot, std::move(shown));
      },
      "notification delivery interrupted");
}

}  // namespace

bool path_in_app_bundle(const std::filesystem::path& executable) {
  // Root, "." and ".." components can never end in ".app", so no component needs skipping.
  for (const auto& component : executable)
    if (component.string().ends_with(".app")) return true;
  return false;
}

bool path_in_installed_prefix(const std::filesystem::path& executable, std::string_view bundle_id) {
  const auto bin = executable.parent_path();
  if (bin.filename() != "bin") return false;
  std::error_code ignored;
  return std::filesystem::is_regular_file(
      bin.parent_path() / "share" / "applications" / (std::string(bundle_id) + ".desktop"), ignored);
}

bool is_app_bundle(platform::Shell& shell) {
  auto executable = shell.executable_path();
  return executable && (path_in_app_bundle(*executable) || path_in_installed_prefix(*executable, bundle_id));
}

Result<bool> request_notification_permission(Notifications& notifications) {
  if (!is_app_bundle(notifications.shell)) return true;
  return bundled::request_permission(notifications.shell, notifications.center);
}

Result<bool> notification_permission_granted(Notifications& notifications) {
  if (!is_app_bundle(notifications.shell)) return true;
  return bundled::permission_granted(notifications.shell, notifications.center);
}

Status show_call_recording_reminder(Notifications& notifications, std::string title, std::string body) {
  if (!is_app_bundle(notifications.shell))
    return show_unbundled_notification(notifications, std::move(title), std::move(body));
  return bundled::show_notification(notifications.shell, notifications.center, std::move(title), std::move(body));
}

}  // namespace veltro::notifications
