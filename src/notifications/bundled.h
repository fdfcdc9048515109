#pragma once
// Permission and reminder delivery over the user-notification service, for a bundle launch.
#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "notifications/main_thread_bridge.h"
#include "notifications/notifications.h"

namespace veltro::notifications::bundled {

// Badge, sound and alert: sent with every authorization request.
inline constexpr std::uint32_t authorization_options =
    platform::option_badge | platform::option_sound | platform::option_alert;

// Any thread. Authorized (2) and provisional (3) count as granted; every other number does not.
constexpr bool authorization_granted(std::int64_t status) { return (status & ~std::int64_t{1}) == 2; }

// Any thread. "call-recording-reminder-" + whole milliseconds since the epoch (0 before 1970).
std::string reminder_identifier(std::chrono::system_clock::time_point now);

// Main-thread jobs for `run_on_main`: answer through the slot from the service's handlers.
void request_authorization(platform::UserNotifications& center, ReplySlot<bool> slot);
void permission_granted(platform::UserNotifications& center, ReplySlot<bool> slot);
// Main thread, at startup: reads the status and asks for permission unless granted; only logs.
void startup_permission_check(platform::UserNotifications& center);

// Any thread (the main thread in practice); blocks until the reminder is added or refused.
Status show_notification(Notifications& notifications, std::string title, std::string body);
// Any thread (the service's, in practice). Adds the reminder and answers through the slot.
void queue_deliver_notification(platform::UserNotifications& center, ReplySlot<void> slot, std::string title,
                                std::string body);

}  // namespace veltro::notifications::bundled
