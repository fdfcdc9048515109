#pragma once
// The page's own notification interface (window.__VELTRO__.notification): permission query and
// request, and showing a notification, straight over the user-notification service. Unlike the page
// commands it has no unbundled fallback and writes no log lines.
#include <string>

#include "base/result.h"
#include "notifications/notifications.h"

namespace veltro::notifications::page_interface {

// Any thread (the main thread in practice); each blocks until the service has answered.
Result<bool> is_permission_granted(Notifications& notifications);
// "granted" or "denied", or the service's error text.
Result<std::string> request_permission(Notifications& notifications);
Status send_notification(Notifications& notifications, std::string title, std::string body);

}  // namespace veltro::notifications::page_interface
