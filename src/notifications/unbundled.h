#pragma once
// Reminders of an unbundled launch: shown through the legacy library, attributed to the application the
// library names for development runs (on Linux, the program itself).
#include <string>

#include "base/result.h"
#include "notifications/notifications.h"

namespace veltro::notifications::unbundled {

// Any thread (the main thread in practice). Shows the reminder on the main thread and waits for it.
Status show_notification(Notifications& notifications, std::string title, std::string body);

}  // namespace veltro::notifications::unbundled
