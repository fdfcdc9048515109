#pragma once
// The Linux notification services: the freedesktop notification server over D-Bus in place of the
// user-notification service, and libnotify as the legacy library.
#include <memory>
#include <string>

#include "platform/diagnostics.h"
#include "platform/legacy_notifications.h"
#include "platform/user_notifications.h"

namespace veltro::linux_backend {

// Any thread. Starts the service's own thread; it connects to the session bus on first use, so a bus
// that appears later is still found. Destroying the service drops unanswered handlers uncalled.
// Notifications name `desktop_entry` (the application identifier) as their sender.
std::unique_ptr<platform::UserNotifications> make_user_notifications(std::string desktop_entry);

// Any thread; each member of the result says which thread may call it.
std::unique_ptr<platform::LegacyNotifications> make_legacy_notifications();

// Any thread, blocking. The session's notification server as it describes itself (GetServerInformation,
// GetCapabilities); the bus's error text when there is none.
Result<platform::NotificationServerFacts> describe_notification_server();

// Any thread, blocking. Whether the session's StatusNotifierWatcher has a tray host registered; false when
// there is no watcher.
Result<bool> tray_host_registered();

}  // namespace veltro::linux_backend
