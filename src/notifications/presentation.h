#pragma once
// What a notification server can show decides what a request carries: nothing fails because a server
// lacks buttons or a body, the parts it cannot show are left out.
#include <span>
#include <string>

#include "platform/user_notifications.h"

namespace veltro::notifications {

// Any thread. Without "actions" among the server's capabilities the buttons and the click go; without
// "body" the body does.
platform::NotificationRequest fit_to_server(platform::NotificationRequest request,
                                            std::span<const std::string> capabilities);

}  // namespace veltro::notifications
