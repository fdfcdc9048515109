#pragma once
// The older notification library, which can attribute notifications to another application. Each
// member says which thread may call it.
#include <string>
#include <string_view>

#include "base/result.h"

namespace veltro::platform {

class LegacyNotifications {
 public:
  virtual ~LegacyNotifications() = default;
  // Any thread. The application identity that reminders of an unbundled (development) launch are
  // attributed to.
  virtual std::string unbundled_attribution() const = 0;
  // Main thread. Makes later notifications of this process count as the given application's. Only
  // the first call in the process takes effect; every later one fails.
  virtual Status set_application_identity(std::string_view identifier) = 0;
  // Main thread. Builds a notification (title, body, icon chosen from the executable's name) and shows
  // it; returns once the service has taken it, or with a one-line error text.
  virtual Status show(std::string_view title, std::string_view body) = 0;
};

}  // namespace veltro::platform
