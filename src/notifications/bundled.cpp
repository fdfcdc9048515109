#include "notifications/bundled.h"

#include <optional>
#include <utility>

#include "base/log.h"

namespace veltro::notifications::bundled {

std::string reminder_identifier(std::chrono::system_clock::time_point now) {
  using std::chrono::milliseconds;
  const auto since_epoch = now.time_since_epoch();
  const auto millis = since_epoch.count() < 0 ? 0 : std::chrono::floor<milliseconds>(since_epoch).count();
  return "call-recording-reminder-" + std::to_string(millis);
}

void request_authorization(platform::UserNotifications& center, ReplySlot<bool> slot) {
  center.request_authorization(authorization_options,
                               [slot = std::move(slot)](bool granted, std::optional<std::string> error) {
                                 if (error) return reply_once<bool>(slot, fail(std::move(*error)));
                                 reply_once<bool>(slot, granted);
                               });
}

void permission_granted(platform::UserNotifications& center, ReplySlot<bool> slot) {
  center.get_settings(
      [slot = std::move(slot)](std::int64_t status) { reply_once<bool>(slot, authorization_granted(status)); });
}

void startup_permission_check(platform::UserNotifications& center) {
  center.get_settings([&center](std::int64_t status) {
    if (authorization_granted(status)) return log_line("macOS notification permission: granted");
    center.request_authorization(authorization_options, [](bool granted, std::optional<std::string> error) {
      if (error) return log_line("macOS notification permission error: " + *error);
      log_line(granted ? "macOS notification permission: granted" : "macOS notification permission: denied");
    });
  });
}

namespace {

// Service thread. Delivers once permission is known to be granted, otherwise asks first.
void deliver_after_permission(platform::UserNotifications& center, ReplySlot<void> slot, std::string title,
                              std::string body) {
  center.get_settings(
      [&center, slot = std::move(slot), title = std::move(title), body = std::move(body)](std::int64_t status) {
        if (authorization_granted(status)) return queue_deliver_notification(center, slot, title, body);
        center.request_authorization(authorization_options,
                                     [&center, slot, title, body](bool granted, std::optional<std::string> error) {
                                       if (error) return reply_once<void>(slot, fail(std::move(*error)));
                                       if (!granted)
                                         return reply_once<void>(slot, fail("notification permission denied"));
                                       queue_deliver_notification(center, slot, title, body);
                                     });
      });
}

}  // namespace

Status show_notification(Notifications& notifications, std::string title, std::string body) {
  return run_on_main<void>(notifications.shell, [&center = notifications.center, title = std::move(title),
                                                 body = std::move(body)](ReplySlot<void> slot) mutable {
    deliver_after_permission(center, std::move(slot), std::move(title), std::move(body));
  });
}

void queue_deliver_notification(platform::UserNotifications& center, ReplySlot<void> slot, std::string title,
                                std::string body) {
  std::string identifier = reminder_identifier(std::chrono::system_clock::now());
  platform::NotificationRequest request{identifier, std::move(title), std::move(body)};
  center.add_request(std::move(request), [slot = std::move(slot), identifier](std::optional<std::string> error) {
    if (error) {
      log_line("macOS notification error: " + *error);
      return reply_once<void>(slot, fail(std::move(*error)));
    }
    log_line("macOS notification delivered: " + identifier);
    reply_once<void>(slot, {});
  });
}

}  // namespace veltro::notifications::bundled
