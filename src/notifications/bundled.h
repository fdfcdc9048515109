#pragma once
// Permission and reminder delivery over the user-notification service, for a bundle launch. The page's
// notification interface reads and asks for permission here too.
#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "notifications/main_thread_bridge.h"
#include "platform/shell.h"
#include "platform/user_notifications.h"

namespace veltro::notifications::bundled {

// Badge, sound and alert: sent with every authorization request.
inline constexpr std::uint32_t authorization_options =
    platform::option_badge | platform::option_sound | platform::option_alert;

// Any thread. Authorized and provisional count as granted; every other number does not.
constexpr bool authorization_granted(std::int64_t status) {
  return status == platform::status_authorized || status == platform::status_provisional;
}

// Any thread. "call-recording-reminder-" + whole milliseconds since the epoch (0 before 1970).
std::string reminder_identifier(std::chrono::system_clock::time_point now);

// Main-thread jobs for `ask_on_main`: answer through the slot from the service's handlers.
void request_authorization(platform::UserNotifications& center, ReplySlot<bool> slot);
void permission_granted(platform::UserNotifications& center, ReplySlot<bool> slot);
// Main thread, at startup: reads the status and asks for permission unless granted; only logs.
void startup_permission_check(platform::UserNotifications& center);

// Any thread (the main thread in practice); each blocks until the service has answered.
Result<bool> request_permission(platform::Shell& shell, platform::UserNotifications& center);
Result<bool> permission_granted(platform::Shell& shell, platform::UserNotifications& center);
// Asks for permission first unless it is granted; logs the outcome.
Status show_notification(platform::Shell& shell, platform::UserNotifications& center, std::string title,
                         std::string body);

}  // namespace veltro::notifications::bundled
