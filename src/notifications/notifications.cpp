#include "notifications/notifications.h"

#include "base/bundle_id.h"
#include "notifications/bundled.h"
#include "notifications/unbundled.h"

#include <system_error>

namespace veltro::notifications {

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
  return run_on_main<bool>(notifications.shell, [&center = notifications.center](ReplySlot<bool> slot) {
    bundled::request_authorization(center, std::move(slot));
  });
}

Result<bool> notification_permission_granted(Notifications& notifications) {
  if (!is_app_bundle(notifications.shell)) return true;
  return run_on_main<bool>(notifications.shell, [&center = notifications.center](ReplySlot<bool> slot) {
    bundled::permission_granted(center, std::move(slot));
  });
}

Status show_call_recording_reminder(Notifications& notifications, std::string title, std::string body) {
  if (!is_app_bundle(notifications.shell))
    return unbundled::show_notification(notifications, std::move(title), std::move(body));
  return bundled::show_notification(notifications, std::move(title), std::move(body));
}

}  // namespace veltro::notifications
