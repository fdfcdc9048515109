/*
 * Strips a copy of the request by exact matches in the capability list, leaving the caller's
 * original unchanged.
 */
#include "notifications/presentation.h"

#include <algorithm>

namespace veltro::notifications {

platform::NotificationRequest fit_to_server(platform::NotificationRequest request,
                                            std::span<const std::string> capabilities) {
  const auto offers = [&](std::string_view capability) {
    return std::ranges::find(capabilities, capability) != capabilities.end();
  };
  if (!offers("actions")) {
    request.actions.clear();
    // An empty capability list fails both checks, so body goes too.
    request.clickable = false;
  }
  if (!offers("body")) request.body.clear();
  return request;
}

}  // namespace veltro::notifications
