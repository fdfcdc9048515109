#pragma once
// The notification subsystem as the page and the setup hook see it. Every entry point asks
// `is_app_bundle` afresh: a launch from inside an application bundle or from an installed prefix
// uses the user-notification service, an unbundled (development) launch the legacy library.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "notifications/services.h"
#include "platform/shell.h"

namespace veltro::notifications {

// Any thread. True when some component of the path ends in ".app".
bool path_in_app_bundle(const std::filesystem::path& executable);
// Any thread. True for <prefix>/bin/<executable> when <prefix>/share/applications holds the desktop
// entry of `bundle_id`: the executable was installed together with its entry.
bool path_in_installed_prefix(const std::filesystem::path& executable, std::string_view bundle_id);
// Any thread. Whether the running executable sits inside an application bundle or an installed prefix;
// false when the shell cannot tell where the executable is.
bool is_app_bundle(platform::Shell& shell);

// Any thread (the page calls them on the main thread); each blocks until the service has answered.
Result<bool> request_notification_permission(Notifications& notifications);
Result<bool> notification_permission_granted(Notifications& notifications);
Status show_call_recording_reminder(Notifications& notifications, std::string title, std::string body);

}  // namespace veltro::notifications
