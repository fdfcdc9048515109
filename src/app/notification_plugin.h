#pragma once
// The page's notification interface, beside the command table: "notification:is_permission_granted",
// "notification:request_permission" and "notification:notify" ({"title", "body"}).
#include <string_view>

#include "app/command_table.h"
#include "notifications/notifications.h"

namespace veltro::app {

// Main thread. False, leaving `reply` untouched, for any other name; otherwise answers through it once.
bool handle_notification_interface(notifications::Notifications& notifications, std::string_view name,
                                   std::string_view args_json, Reply& reply);

}  // namespace veltro::app
