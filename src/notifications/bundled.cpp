/*
 * Asks for notification permission and delivers notifications through the platform's asynchronous
 * service, while callers get a plain result. The public functions taking Notifications hand a job
 * to ask_on_main, and the job passes its reply slot along the chain of service handlers until one
 * of them answers it. Every path through a chain has to end in an answer, because the caller is
 * blocked until then. The handlers keep the service by reference, so it must outlive any request
 * under way.
 */
#include "notifications/bundled.h"

#include <optional>
#include <string_view>
#include <utility>

#include "base/log.h"

namespace veltro::notifications::bundled {

namespace {

// Any thread. `prefix` + whole milliseconds since the epoch (0 before 1970).
std::string timed_identifier(std::string_view prefix, std::chrono::system_clock::time_point now) {
  using std::chrono::milliseconds;
  const auto since_epoch = now.time_since_epoch();
  // Fractions of a millisecond are cut off: 1.2349 seconds after the epoch gives 1234. The sign is
  // tested first so that an earlier clock yields 0 and no minus sign gets into the identifier.
  const auto millis = since_epoch.count() < 0 ? 0 : std::chrono::floor<milliseconds>(since_epoch).count();
  return std::string(prefix) + std::to_string(millis);
}

// Answers the service's error description when there is one, `value` otherwise.
template <class T, class... Value>
void answer(const ReplySlot<T>& slot, std::optional<std::string> error, Value... value) {
  if (error) return reply_once<T>(slot, fail(std::move(*error)));
  // With no value, as for ReplySlot<void>, this builds an empty success; with one, such as
  // `granted`, the success carries it.
  reply_once<T>(slot, Result<T>(std::move(value)...));
}

// Reminders log how delivery went; the page's own notification interface uses `none`.
enum class DeliveryLog { none, lines };

// Any thread (the service's, in practice). Adds the notification and answers through the slot.
void add_notification(platform::UserNotifications& center, ReplySlot<void> slot, std::string identifier,
                      std::string title, std::string body, DeliveryLog log) {
  // The identifier is copied, not moved, because the completion handler still needs it for its log
  // line.
  platform::NotificationRequest request{identifier, std::move(title), std::move(body)};
  center.add_request(std::move(request), [slot = std::move(slot), identifier = std::move(identifier),
                                          log](std::optional<std::string> error) {
    // Logged before the answer, which moves the error text away.
    if (log == DeliveryLog::lines)
      log_line(error ? "macOS notification error: " + *error : "macOS notification delivered: " + identifier);
    answer(slot, std::move(error));
  });
}

void add_reminder(platform::UserNotifications& center, ReplySlot<void> slot, std::string title, std::string body) {
  // The time is taken when the reminder is added, so after a permission prompt it is the moment of
  // the user's reply and not that of the original call.
  add_notification(center, std::move(slot), reminder_identifier(std::chrono::system_clock::now()), std::move(title),
                   std::move(body), DeliveryLog::lines);
}

// Service thread. Delivers once permission is known to be granted, otherwise asks first.
void deliver_after_permission(platform::UserNotifications& center, ReplySlot<void> slot, std::string title,
                              std::string body) {
  // Exactly one of three ends answers the slot: the delivery handler when permission is or becomes
  // granted, the service's error, or the refusal. The handlers pass on copies of the slot and
  // texts, since what a non-mutable lambda captures cannot be moved out.
  center.get_settings(
      [&center, slot = std::move(slot), title = std::move(title), body = std::move(body)](std::int64_t status) {
        if (authorization_granted(status)) return add_reminder(center, slot, title, body);
        center.request_authorization(authorization_options,
                                     [&center, slot, title, body](bool granted, std::optional<std::string> error) {
                                       // The service may report a refusal without an error. Here
                                       // that must become one, or the caller would take a
                                       // notification that was never shown for a success.
                                       if (!error && !granted) error = "notification permission denied";
                                       if (error) return answer(slot, std::move(error));
                                       add_reminder(center, slot, title, body);
                                     });
      });
}

}  // namespace

std::string reminder_identifier(std::chrono::system_clock::time_point now) {
  return timed_identifier("call-recording-reminder-", now);
}

void request_authorization(platform::UserNotifications& center, ReplySlot<bool> slot) {
  center.request_authorization(authorization_options,
                               [slot = std::move(slot)](bool granted, std::optional<std::string> error) {
                                 // A refusal without an error is a successful answer of false
                                 // here, unlike in deliver_after_permission, where it fails the
                                 // call.
                                 answer(slot, std::move(error), granted);
                               });
}

void permission_granted(platform::UserNotifications& center, ReplySlot<bool> slot) {
  // Only reads the current status, so the user is never prompted from here.
  center.get_settings(
      [slot = std::move(slot)](std::int64_t status) { reply_once<bool>(slot, authorization_granted(status)); });
}

// There is no slot and nobody waits: the function returns without waiting for an answer, and the
// outcome shows only in the log.
void startup_permission_check(platform::UserNotifications& center) {
  center.get_settings([&center](std::int64_t status) {
    if (authorization_granted(status)) return log_line("macOS notification permission: granted");
    center.request_authorization(authorization_options, [](bool granted, std::optional<std::string> error) {
      if (error) return log_line("macOS notification permission error: " + *error);
      log_line(granted ? "macOS notification permission: granted" : "macOS notification permission: denied");
    });
  });
}

Result<bool> request_permission(Notifications& notifications) {
  // Captures the service itself and not the Notifications object around it, as the service's
  // handlers may need it after the job has returned.
  return ask_on_main<bool>(notifications.shell, [&center = notifications.center](ReplySlot<bool> slot) {
    request_authorization(center, std::move(slot));
  });
}

Result<bool> permission_granted(Notifications& notifications) {
  return ask_on_main<bool>(notifications.shell, [&center = notifications.center](ReplySlot<bool> slot) {
    // The second argument selects the overload that takes a slot, not the blocking function this
    // line is in.
    permission_granted(center, std::move(slot));
  });
}

Status show_notification(Notifications& notifications, std::string title, std::string body) {
  // The job is `mutable` so that it can move the captured texts onward, which leaves them spent
  // after one run.
  return ask_on_main<void>(notifications.shell, [&center = notifications.center, title = std::move(title),
                                                 body = std::move(body)](ReplySlot<void> slot) mutable {
    deliver_after_permission(center, std::move(slot), std::move(title), std::move(body));
  });
}

namespace notification_interface {

Result<bool> is_permission_granted(Notifications& notifications) { return permission_granted(notifications); }

Result<std::string> request_permission(Notifications& notifications) {
  // The qualifier is needed: inside this namespace the plain name means the function being
  // defined, which would call itself.
  auto granted = bundled::request_permission(notifications);
  if (!granted) return fail(granted.error());
  // A refusal is the ordinary value "denied"; only an error from the service makes the call fail.
  return std::string(*granted ? "granted" : "denied");
}

Status send_notification(Notifications& notifications, std::string title, std::string body) {
  // Goes straight to delivery without reading the permission status, so if the service refuses,
  // its error comes back as the returned status. The identifier is made when the job runs, not
  // when the page calls.
  return ask_on_main<void>(notifications.shell, [&center = notifications.center, title = std::move(title),
                                                 body = std::move(body)](ReplySlot<void> slot) mutable {
    add_notification(center, std::move(slot), timed_identifier("notification-", std::chrono::system_clock::now()),
                     std::move(title), std::move(body), DeliveryLog::none);
  });
}

}  // namespace notification_interface

}  // namespace veltro::notifications::bundled
