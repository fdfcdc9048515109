#pragma once
// What the notification code borrows, apart from the entry points of notifications.h that take it.
#include <atomic>

#include "platform/legacy_notifications.h"
#include "platform/shell.h"
#include "platform/user_notifications.h"

namespace veltro::notifications {

// Everything outlives every call. `delegate_installed` tells whether the foreground delegate is
// installed on `center`: set when its installation begins, so it is installed once.
struct Notifications {
  platform::Shell& shell;
  platform::UserNotifications& center;
  platform::LegacyNotifications& legacy;
  std::atomic<bool> delegate_installed{false};
};

}  // namespace veltro::notifications
