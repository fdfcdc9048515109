/*
 * Answers the page's permission and delivery calls synchronously over an asynchronous service.
 * Each function starts its request in a main-thread job and passes a ReplySlot along, which the
 * completion later fills through reply_once.
 */
#include "notifications/page_interface.h"

#include <chrono>

#include "notifications/bundled.h"

namespace veltro::notifications::page_interface {

Result<bool> is_permission_granted(Notifications& notifications) {
  return run_on_main<bool>(notifications.shell, [&center = notifications.center](ReplySlot<bool> slot) {
    bundled::permission_granted(center, std::move(slot));
  });
}

Result<std::string> request_permission(Notifications& notifications) {
  auto granted = run_on_main<bool>(notifications.shell, [&center = notifications.center](ReplySlot<bool> slot) {
    bundled::request_authorization(center, std::move(slot));
  });
  // An error means the question was not answered; a refusal by the user arrives as false and
  // becomes "denied".
  if (!granted) return fail(granted.error());
  return std::string(*granted ? "granted" : "denied");
}

Status send_notification(Notifications& notifications, std::string title, std::string body) {
  // The lambda is mutable so that the captured strings and the slot can be moved onward instead of
  // copied.
  return run_on_main<void>(notifications.shell, [&center = notifications.center, title = std::move(title),
                                                 body = std::move(body)](ReplySlot<void> slot) mutable {
    const auto millis =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    // The identifier is the wall-clock time in whole milliseconds: 1700000000123 gives
    // "notification-1700000000123".
    center.add_request({"notification-" + std::to_string(millis.count()), std::move(title), std::move(body)},
                       [slot = std::move(slot)](std::optional<std::string> error) {
                         if (error) return reply_once<void>(slot, fail(std::move(*error)));
                         reply_once<void>(slot, {});
                       });
  });
}

}  // namespace veltro::notifications::page_interface
